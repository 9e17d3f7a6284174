"""The shared speech service stand-in, started as its own process
(e2e_ssip_peer, built from testkit/ssip_peer.hpp), and what it reports
read back line by line."""

import os
import subprocess
import threading
import time


class SpeechPeer:
    """Listens on `path` with the given behaviour ("answer", "never_answer"
    or "greeting_only") until close(). `spoken()` and `commands()` give
    what the game sent, in order. `prefix` goes before the command line
    (a wrapper such as setpriv)."""

    def __init__(self, tool, path, behaviour="answer", prefix=()):
        self.path = path
        self._lock = threading.Condition()
        self._spoken = []
        self._commands = []
        self._connections = 0
        self.process = subprocess.Popen(list(prefix) + [tool, path, behaviour], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        first = self.process.stdout.readline()
        if first.strip() != b"ready":
            self.close()
            raise OSError("the speech peer did not start: %r" % first)
        threading.Thread(target=self._read, daemon=True).start()

    @property
    def address(self):
        """The value for SPEECHD_ADDRESS."""
        return "unix_socket:" + self.path

    def _read(self):
        for raw in iter(self.process.stdout.readline, b""):
            kind, _, value = raw.decode("utf-8", "replace").rstrip("\n").partition(" ")
            with self._lock:
                if kind == "connections":
                    self._connections = int(value)
                elif kind == "speak":
                    self._spoken.append(value.replace("\\n", "\n").replace("\\\\", "\\"))
                elif kind == "command":
                    self._commands.append(value)
                self._lock.notify_all()

    def spoken(self):
        with self._lock:
            return list(self._spoken)

    def commands(self):
        with self._lock:
            return list(self._commands)

    def connection_count(self):
        with self._lock:
            return self._connections

    def wait_spoken(self, text, timeout):
        """True once `text` has been spoken."""
        with self._lock:
            return self._lock.wait_for(lambda: text in self._spoken, timeout)

    def die(self):
        """Closes every connection and the socket at once, as a service
        that crashed."""
        self.process.stdin.write(b"die\n")
        self.process.stdin.flush()
        deadline = time.monotonic() + 5
        while os.path.exists(self.path) and time.monotonic() < deadline:
            time.sleep(0.01)

    def close(self):
        end_by_closing_input(self.process)


def end_by_terminating(process):
    """Ends a helper process with SIGTERM; one that is still there after 5 s
    is killed."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def end_by_closing_input(process):
    """Ends a helper process that stops when its standard input closes; one
    that does not within 5 s is killed."""
    if process.poll() is None:
        try:
            process.stdin.close()
            process.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            process.kill()
            process.wait()
