#!/usr/bin/env python3
"""A stand-in for the asset host, on 127.0.0.1 only, for the download tests.

Usage: asset_server.py WORKDIR

Makes a self-signed certificate for 127.0.0.1 in WORKDIR/cert.pem (the test
passes it to the game as its certificate authority), serves the files under
WORKDIR/www over HTTPS on an ephemeral port, prints that port as one line, and
appends "path<TAB>user-agent" to WORKDIR/requests.log for every request.

The first path segment may pick a behaviour for the rest of the path:
  /gone/...           404 whatever is there
  /redirect/...       302 to the same path over HTTPS
  /redirect-http/...  302 to the same path over plain HTTP
  /stall/...          the first byte of the body, then silence
  /hush/...           the request is read and never answered
  /drip<MS>/...       the headers at once, then the body one byte every MS
                      milliseconds
  /cut/...            half the body, then the connection closes
  /gate<N>/...        held until N such requests are open at once, then
                      answered in the reverse order of their arrival; 503
                      when they never are all open together

The server ends when its standard input closes (the test process is gone) or
after ten minutes at most.
"""

import http.server
import os
import ssl
import subprocess
import sys
import threading
import time
from pathlib import Path

GATE_WAIT_SECONDS = 10
STALL_SECONDS = 120
LIFETIME_SECONDS = 600


def make_certificate(workdir):
    cert, key = workdir / "cert.pem", workdir / "key.pem"
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", str(key), "-out", str(cert), "-days", "1",
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
        check=True, capture_output=True)
    return cert, key


class Gate:
    """Holds requests until `size` are waiting, then lets the latest go first."""

    def __init__(self, size):
        self.size = size
        self.arrived = 0
        self.released = False
        self.condition = threading.Condition()

    def wait(self):
        with self.condition:
            self.arrived += 1
            order = self.arrived
            if self.arrived == self.size:
                self.released = True
                self.condition.notify_all()
            elif not self.condition.wait_for(lambda: self.released, GATE_WAIT_SECONDS):
                return False
        time.sleep((self.size - order) * 0.05)
        return True


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.record(self.path, self.headers.get("User-Agent", ""))
        mode, rest = self.split_mode()
        if mode == "gone":
            return self.reply(404, b"gone")
        if mode in ("redirect", "redirect-http"):
            scheme = "https" if mode == "redirect" else "http"
            return self.redirect(f"{scheme}://127.0.0.1:{self.server.server_port}{rest}")
        if mode.startswith("gate") and not self.server.gate(int(mode[4:])).wait():
            return self.reply(503, b"requests were not open together")
        if mode == "hush":
            time.sleep(STALL_SECONDS)
            return None
        body = self.server.read(rest)
        if body is None:
            return self.reply(404, b"not found")
        if mode == "stall":
            self.send_start(body, 1)
            time.sleep(STALL_SECONDS)
            return None
        if mode.startswith("drip"):
            return self.drip(body, int(mode[4:]) / 1000)
        if mode == "cut":
            self.send_start(body, len(body) // 2)
            self.close_connection = True
            return None
        return self.reply(200, body)

    def split_mode(self):
        first, _, rest = self.path.lstrip("/").partition("/")
        if first in ("gone", "redirect", "redirect-http", "stall", "hush", "cut") or \
                first.startswith(("gate", "drip")):
            return first, "/" + rest
        return "", self.path

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def drip(self, body, interval):
        self.send_start(body, 0)
        for index in range(len(body)):
            time.sleep(interval)
            self.wfile.write(body[index:index + 1])
            self.wfile.flush()

    def send_start(self, body, size):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:size])
        self.wfile.flush()


class AssetServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, workdir):
        super().__init__(("127.0.0.1", 0), Handler)
        self.www = (workdir / "www").resolve()
        self.log_path = workdir / "requests.log"
        self.lock = threading.Lock()
        self.gates = {}

    def record(self, path, agent):
        with self.lock, open(self.log_path, "a", encoding="utf-8") as log:
            log.write(f"{path}\t{agent}\n")

    def gate(self, size):
        with self.lock:
            return self.gates.setdefault(size, Gate(size))

    def read(self, url_path):
        target = (self.www / url_path.lstrip("/")).resolve()
        if self.www not in target.parents or not target.is_file():
            return None
        return target.read_bytes()


def end_with_parent():
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    workdir = Path(sys.argv[1])
    (workdir / "www").mkdir(parents=True, exist_ok=True)
    cert, key = make_certificate(workdir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = AssetServer(workdir)
    # The handshake happens in each request's own thread, not in accept().
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=end_with_parent, daemon=True).start()
    threading.Timer(LIFETIME_SECONDS, lambda: os._exit(0)).start()
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
