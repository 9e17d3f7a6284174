"""The real speech-dispatcher from Debian's package, private to one test:
its own configuration, socket and log folder, the espeak-ng voice playing
into a PulseAudio server of its own whose only device is a null sink, so
speech takes as long as it would aloud and nothing is heard. The daemon
logs at its highest level; `utterances()` reads from that log when each
message came in, began, and ended whole or was stopped.

A screen reader beside the game is a second client, `ScreenReader`,
speaking at the priority "message" as Orca does, through Debian's Python
client (python3-speechd)."""

import os
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass
from typing import Optional

from .speech_peer import end_by_closing_input, end_by_terminating

SPEECHD = "/usr/bin/speech-dispatcher"
MODULE_DIR = "/usr/lib/speech-dispatcher-modules"
PULSEAUDIO = "/usr/bin/pulseaudio"
READER_CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screen_reader_client.py")

START_TIMEOUT = 15.0

CONFIGURATION = """\
LogLevel 5
AudioOutputMethod "pulse"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
DefaultLanguage "en"
"""
# As a player's machine has it: with no AddModule line the service loads
# every module it finds, and each *-generic.conf file in its modules folder
# whose command is installed.
DETECTING_CONFIGURATION = """\
LogLevel 5
AudioOutputMethod "pulse"
DefaultModule espeak-ng
DefaultLanguage "en"
"""

# One log entry: "[Tue Dec 15 18:35:27 2026 : 591879] speechd: ...", the
# second's microseconds after the colon, not padded. The service reads the
# second and the microseconds at two moments, so an entry written just
# after a second began may carry the second before: it then seems a second
# older than the entry before it, which it cannot be.
ENTRY = re.compile(r"^\[(\w{3} \w{3} +\d+ \d\d:\d\d:\d\d \d{4}) : (\d+)\] speechd: +(.*)$")
QUEUED = re.compile(r"^Queueing message \|(.*)\| with priority (\d)$")
PICKED = re.compile(r"^MSG before index marking: \|(.*)\|, ssml_mode=\d$")
# Logged as the service takes a message up, before PICKED; a module it
# does not have is followed by NOT_FOUND, and the default module speaks.
DESIRED = re.compile(r"^Desired output module is (.*)$")
NOT_FOUND = "Warning: Didn't find preferred output module, using default"
DEFAULT_MODULE = "the default module"
# The service's own numbers for the priorities in its log.
PRIORITY_NAMES = {1: "important", 2: "message", 3: "text", 4: "notification", 5: "progress"}


class Unavailable(Exception):
    """The machine cannot run the service."""


@dataclass
class Utterance:
    """One message as the service handled it; times are seconds since the
    epoch, None when it never came that far."""
    text: str
    priority: str
    queued: float
    started: Optional[float] = None
    ended: Optional[float] = None
    whole: bool = False  # ended at its own end, not stopped
    picked: bool = False
    module: Optional[str] = None  # the module the service gave it to


    def describe(self):
        if self.started is None:
            return "%r (%s): never spoken" % (self.text, self.priority)
        return "%r (%s): began %.3f s after it came, %s %.3f s after it began" % (
            self.text, self.priority, self.started - self.queued, "ended whole" if self.whole else "stopped",
            (self.ended or float("nan")) - self.started)


def entry_time(stamp, micros):
    return time.mktime(time.strptime(stamp, "%a %b %d %H:%M:%S %Y")) + int(micros) / 1e6


def parse_log(text):
    """Every message the log tells of, in the order they came. A message is
    begun when the service takes it up ("MSG before index marking") and the
    audio starts (__spd_begin); it ends with __spd_end (whole) or
    __spd_stopped. A taken-up text is matched to the latest message of that
    text still waiting."""
    utterances = []
    current = None
    module = None
    previous = 0.0
    for line in text.splitlines():
        match = ENTRY.match(line)
        if not match:
            continue
        at = entry_time(match.group(1), match.group(2))
        if at < previous - 0.5:
            at += 1.0
        previous = at
        message = match.group(3)
        queued = QUEUED.match(message)
        picked = PICKED.match(message)
        desired = DESIRED.match(message)
        if desired:
            module = desired.group(1)
        elif message == NOT_FOUND:
            module = DEFAULT_MODULE
        elif queued:
            utterances.append(Utterance(queued.group(1), PRIORITY_NAMES.get(int(queued.group(2)), "?"), at))
        elif picked:
            waiting = [u for u in utterances if u.text == picked.group(1) and not u.picked]
            current = waiting[-1] if waiting else None
            if current:
                current.picked = True
                current.module = module
        elif current and message == "INDEX MARK: __spd_begin":
            current.started = at
        elif current and message in ("INDEX MARK: __spd_end", "INDEX MARK: __spd_stopped"):
            current.ended = at
            current.whole = message.endswith("end")
            current = None
    return utterances


def machine_lacks():
    """Why the machine cannot run the service, or None."""
    for path in (SPEECHD, os.path.join(MODULE_DIR, "sd_espeak-ng"), PULSEAUDIO):
        if not os.access(path, os.X_OK):
            return "%s is not installed" % path
    if ScreenReader.interpreter() is None:
        return "no python3 here can import speechd (python3-speechd)"
    return None


class SpeechService:
    """Started in `folder` (short: it holds the sockets); closed with close()."""

    def __init__(self, folder, prefix=(), configuration=CONFIGURATION, modules=None):
        """`modules`: {file name: text} of module configurations added to
        the service's modules folder."""
        reason = machine_lacks()
        if reason:
            raise Unavailable(reason)
        self.folder = folder
        self.processes = []
        for name in ("config", "log", "runtime", "pulse"):
            os.makedirs(os.path.join(folder, name), exist_ok=True)
        with open(os.path.join(folder, "config", "speechd.conf"), "w") as f:
            f.write(configuration)
        shutil.copytree("/etc/speech-dispatcher/modules", os.path.join(folder, "config", "modules"),
                        dirs_exist_ok=True)
        for name, text in (modules or {}).items():
            with open(os.path.join(folder, "config", "modules", name), "w", encoding="utf-8") as f:
                f.write(text)
        self.pulse_socket = os.path.join(folder, "pulse", "native")
        self.socket = os.path.join(folder, "runtime", "speechd.sock")
        self.log_path = os.path.join(folder, "log", "speech-dispatcher.log")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": os.path.join(folder, "runtime"), "PULSE_RUNTIME_PATH": os.path.join(folder, "pulse"),
            "PULSE_SERVER": "unix:" + self.pulse_socket,
        }
        try:
            self._start(list(prefix) + [
                PULSEAUDIO, "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--disable-shm=yes",
                "--use-pid-file=no", "-L", "module-null-sink sink_name=silence",
                "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + self.pulse_socket],
                self.pulse_socket, "pulseaudio")
            self._start(list(prefix) + [
                SPEECHD, "--run-single", "--log-level", "5", "--log-dir", os.path.join(folder, "log"),
                "--communication-method", "unix_socket", "--socket-path", self.socket, "--timeout", "0",
                "--config-dir", os.path.join(folder, "config"), "--module-dir", MODULE_DIR,
                "--pid-file", os.path.join(folder, "speechd.pid")],
                self.socket, "speech-dispatcher")
        except Unavailable:
            self.close()
            raise

    def _start(self, argv, socket_path, name):
        # Both write much to their standard streams: a pipe nobody reads
        # would fill and stop them.
        output_path = os.path.join(self.folder, name + ".out")
        with open(output_path, "wb") as output:
            process = subprocess.Popen(argv, env=self.env, stdin=subprocess.DEVNULL, stdout=output,
                                       stderr=subprocess.STDOUT)
        self.processes.append(process)
        deadline = time.monotonic() + START_TIMEOUT
        while not os.path.exists(socket_path):
            if process.poll() is not None:
                with open(output_path, "rb") as output:
                    raise Unavailable("%s ended at start with status %s: %s" % (
                        name, process.returncode, output.read()[-500:].decode("utf-8", "replace")))
            if time.monotonic() > deadline:
                raise Unavailable("%s did not open its socket within %.0f s" % (name, START_TIMEOUT))
            time.sleep(0.05)

    @property
    def address(self):
        """The value for SPEECHD_ADDRESS."""
        return "unix_socket:" + self.socket

    def log_size(self):
        try:
            return os.path.getsize(self.log_path)
        except OSError:
            return 0

    def utterances(self, since=0):
        """The messages that came from log offset `since` on."""
        with open(self.log_path, "rb") as f:
            f.seek(since)
            return parse_log(f.read().decode("utf-8", "replace"))

    def wait(self, predicate, timeout, since=0):
        """Waits until predicate(utterances(since)) holds; returns the
        utterances then, or None when the time ran out."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.utterances(since)
            if predicate(found):
                return found
            if time.monotonic() > deadline:
                return None
            time.sleep(0.1)

    def wait_quiet(self, timeout, since=0, expected=()):
        """Waits until the texts `expected` have come, every message has
        either ended or been dropped, and nothing has come for half a
        second."""
        def quiet(found):
            if not set(expected) <= {u.text for u in found}:
                return False
            busy = any(u.picked and u.ended is None for u in found)
            last = max([u.queued for u in found] + [u.ended or 0 for u in found], default=0)
            return not busy and time.time() - last > 0.5
        return self.wait(quiet, timeout, since)

    def close(self):
        for process in reversed(self.processes):
            end_by_terminating(process)
        self.processes = []


class ScreenReader:
    """A second client of the service speaking at "message", like Orca."""

    @staticmethod
    def interpreter():
        """A Python that can import speechd: python3-speechd is installed
        for Debian's own python3, which need not be the one running the tests."""
        for candidate in (sys.executable, "/usr/bin/python3"):
            if candidate and os.access(candidate, os.X_OK) and subprocess.run(
                    [candidate, "-c", "import speechd"], capture_output=True).returncode == 0:
                return candidate
        return None

    def __init__(self, service, prefix=()):
        self.process = subprocess.Popen(list(prefix) + [self.interpreter(), READER_CLIENT, service.address],
                                        env=service.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        first = self.process.stdout.readline()
        if first.strip() != b"ready":
            error = self.process.stderr.read().decode("utf-8", "replace") if self.process.poll() is not None else ""
            self.close()
            raise OSError("the screen reader client did not connect: %r %s" % (first, error))

    def say(self, text):
        """Hands the text to the service; returns once it has been queued."""
        self.process.stdin.write(text.encode("utf-8") + b"\n")
        self.process.stdin.flush()
        reply = self.process.stdout.readline()
        if reply.strip() != b"said":
            raise OSError("the screen reader client failed: %r" % reply)

    def close(self):
        end_by_closing_input(self.process)
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()
