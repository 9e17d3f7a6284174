"""A speech service stand-in that speaks the Speech Synthesis Interface
Protocol (SSIP) on a Unix socket, the way speech-dispatcher answers
libspeechd, and records what the game asked of it.

It never synthesises anything: it only accepts every command with the
reply code libspeechd expects, and keeps each spoken text, each setting
and each stop or cancel in order, so that a test can compare what was
spoken with what the game wrote to standard output.
"""

import os
import socket
import threading
import time


# Reply lines for SET commands, by the setting's name. libspeechd only
# reads the three-digit code (2xx is success); the wording follows
# speech-dispatcher's own replies.
_SET_REPLIES = {
    "CLIENT_NAME": "208 OK CLIENT NAME SET",
    "PRIORITY": "202 OK PRIORITY SET",
    "LANGUAGE": "201 OK LANGUAGE SET",
    "RATE": "203 OK RATE SET",
    "PITCH": "204 OK PITCH SET",
    "VOLUME": "218 OK VOLUME SET",
    "OUTPUT_MODULE": "216 OK OUTPUT MODULE SET",
    "VOICE_TYPE": "209 OK VOICE SET",
    "SYNTHESIS_VOICE": "209 OK VOICE SET",
    "PUNCTUATION": "205 OK PUNCTUATION SET",
    "SPELLING": "207 OK SPELLING SET",
    "CAP_LET_RECOGN": "206 OK CAP LET RECOGNITION SET",
    "SSML_MODE": "219 OK SSML MODE SET",
    "NOTIFICATION": "220 OK NOTIFICATION SET",
    "PAUSE_CONTEXT": "222 OK PAUSE CONTEXT SET",
    "DEBUG": "262 OK DEBUGGING SET",
}


class SsipPeer:
    """Listens on `path` until close(); every connection is served on a
    thread of its own. `events` holds, in arrival order, tuples of
    (seconds since start, connection number, kind, value) where kind is
    "connect", "command", "speak" or "disconnect"."""

    def __init__(self, path):
        self.path = path
        self.events = []
        self._lock = threading.Lock()
        self._start = time.monotonic()
        self._next_message = 1
        self._connections = 0
        self._sockets = []
        if os.path.exists(path):
            os.unlink(path)
        self._server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._server.bind(path)
        self._server.listen(8)
        self._closed = False
        threading.Thread(target=self._accept_loop, daemon=True).start()

    @property
    def address(self):
        """The value for SPEECHD_ADDRESS."""
        return "unix_socket:" + self.path

    def close(self):
        self._closed = True
        try:
            self._server.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._server.close()
        with self._lock:
            for conn in self._sockets:
                try:
                    conn.close()
                except OSError:
                    pass
        if os.path.exists(self.path):
            os.unlink(self.path)

    # What the game asked for, read by the tests.

    def spoken(self):
        """The texts received with SPEAK, in order."""
        with self._lock:
            return [value for (_, _, kind, value) in self.events if kind == "speak"]

    def commands(self):
        with self._lock:
            return [value for (_, _, kind, value) in self.events if kind == "command"]

    def connection_count(self):
        with self._lock:
            return self._connections

    def wait_spoken(self, text, timeout):
        """True once `text` has been received with SPEAK."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.spoken():
                return True
            time.sleep(0.02)
        return text in self.spoken()

    # The protocol.

    def _record(self, number, kind, value):
        with self._lock:
            self.events.append((time.monotonic() - self._start, number, kind, value))

    def _accept_loop(self):
        while not self._closed:
            try:
                conn, _ = self._server.accept()
            except OSError:
                return
            with self._lock:
                self._connections += 1
                number = self._connections
                self._sockets.append(conn)
            threading.Thread(target=self._serve, args=(conn, number), daemon=True).start()

    def _serve(self, conn, number):
        self._record(number, "connect", None)
        reader = conn.makefile("rb")
        try:
            while True:
                raw = reader.readline()
                if not raw:
                    break
                line = raw.decode("utf-8", "replace").rstrip("\r\n")
                self._record(number, "command", line)
                if line.upper() == "SPEAK":
                    self._send(conn, ["230 OK RECEIVING DATA"])
                    text = self._read_message(reader)
                    if text is None:
                        break
                    self._record(number, "speak", text)
                    self._send(conn, ["225-%d" % self._message_id(), "225 OK MESSAGE QUEUED"])
                    continue
                reply = self._reply(line)
                self._send(conn, reply)
                if line.upper() == "QUIT":
                    break
        except OSError:
            pass
        finally:
            self._record(number, "disconnect", None)
            try:
                conn.close()
            except OSError:
                pass

    def _message_id(self):
        with self._lock:
            value = self._next_message
            self._next_message += 1
            return value

    @staticmethod
    def _read_message(reader):
        """The text of one SPEAK: lines up to a lone ".", with the doubled
        leading dot of escaped lines undone."""
        lines = []
        while True:
            raw = reader.readline()
            if not raw:
                return None
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if line == ".":
                return "\n".join(lines)
            lines.append(line[1:] if line.startswith("..") else line)

    @staticmethod
    def _reply(line):
        words = line.split()
        verb = words[0].upper() if words else ""
        if verb == "SET" and len(words) >= 3:
            return [_SET_REPLIES.get(words[2].upper(), "200 OK SET")]
        if verb in ("CHAR", "KEY", "SOUND_ICON"):
            return ["225-0", "225 OK MESSAGE QUEUED"]
        if verb == "STOP":
            return ["210 OK STOPPED"]
        if verb == "CANCEL":
            return ["213 OK CANCELED"]
        if verb == "PAUSE":
            return ["211 OK PAUSED"]
        if verb == "RESUME":
            return ["212 OK RESUMED"]
        if verb == "QUIT":
            return ["231 HAPPY HACKING"]
        if verb == "HISTORY":
            return ["245-1", "245 OK CLIENT ID SENT"]
        if verb == "LIST":
            return ["250-dummy", "250 OK MODULE LIST SENT"]
        if verb == "GET":
            return ["251-0", "251 OK GET RETURNED"]
        return ["200 OK"]

    @staticmethod
    def _send(conn, lines):
        conn.sendall("".join(l + "\r\n" for l in lines).encode("utf-8"))
