"""brltty from Debian's package, private to one test, driving a braille
display of the test's own: brltty's "virtual" driver (vr) waits on a socket
of the test's folder, and `StandInDisplay` connects to it as a 40-cell
display, writes down every text brltty shows on it (the driver's "Visual"
lines) and presses the display's keys (brltty's command names, "FwinRt" to
pan forward). brltty's BrlAPI server takes a host number of its own, the
game reaches it with BRLAPI_HOST and BRLAPI_AUTH=none, and nothing of the
player's own brltty is touched."""

import glob
import os
import re
import shutil
import socket
import subprocess
import threading
import time

# Where brltty is looked for beside the PATH: it moved from /usr/sbin
# (Debian 12) to /usr/bin (Debian 13), and root's PATH is not every PATH.
BRLTTY_FOLDERS = ("/usr/sbin", "/usr/bin", "/sbin", "/bin")
# Where brltty's drivers may lie (libbrlttyb<code>.so for braille drivers),
# by the layouts of Debian's releases.
DRIVER_FOLDERS = ("/lib/brltty", "/usr/lib/brltty", "/usr/lib/*/brltty", "/usr/lib64/brltty")
# Where brltty's BrlAPI server puts the local socket of each host number.
BRLAPI_SOCKETS = "/var/lib/BrlAPI"
START_TIMEOUT = 10.0

VISUAL = re.compile(r'^Visual "(.*)"\r?$')
ESCAPE = re.compile(r'\\(\\|"|X[0-9A-Fa-f]{2})')


def free_host():
    """A BrlAPI host number that no brltty serves, picked from the test's
    own process id so that tests running side by side pick apart."""
    base = 1000 + os.getpid() % 8000
    for number in range(base, base + 1000):
        if not os.path.exists(os.path.join(BRLAPI_SOCKETS, str(number))):
            return number
    raise OSError("no free BrlAPI host number from %d on" % base)


def unescape(text):
    def one(match):
        code = match.group(1)
        return code if code in ('\\', '"') else chr(int(code[1:], 16))
    return ESCAPE.sub(one, text)


class BrailleUnavailable(OSError):
    """This machine's brltty cannot drive the stand-in display: it is not
    installed, or it was built without the virtual driver."""


def find_brltty():
    """The path of brltty, by the PATH and then the folders Debian puts it in."""
    path = os.pathsep.join([os.environ.get("PATH", ""), *BRLTTY_FOLDERS])
    found = shutil.which("brltty", path=path)
    if found is None:
        raise BrailleUnavailable("brltty is not installed (not in the PATH nor in %s): "
                                 "scripts/setup.sh installs it" % ", ".join(BRLTTY_FOLDERS))
    return found


def check_virtual_driver():
    """Raises BrailleUnavailable when brltty's driver folder is found and
    lacks the virtual driver (vr); where no driver folder is found, brltty
    itself says whether it has the driver when it starts."""
    folders = [folder for pattern in DRIVER_FOLDERS for folder in glob.glob(pattern)
               if glob.glob(os.path.join(folder, "libbrlttyb*.so*"))]
    if folders and not any(glob.glob(os.path.join(folder, "libbrlttybvr.so*")) for folder in folders):
        raise BrailleUnavailable("this brltty has no virtual braille driver (vr, libbrlttybvr.so in %s), "
                                 "which the stand-in display needs" % ", ".join(folders))


class Brltty:
    """brltty with the vr driver on `folder`/vr.sock and its BrlAPI server
    on host number `host`, with no authentication and no screen of its own
    to read. Started by the constructor; start() again after kill()."""

    def __init__(self, folder, host, prefix=()):
        self.executable = find_brltty()
        check_virtual_driver()
        self.folder = folder
        self.host = host
        self.prefix = list(prefix)
        self.display_socket = os.path.join(folder, "vr.sock")
        self.api_socket = os.path.join(BRLAPI_SOCKETS, str(host))
        self.process = None
        self.starts = 0
        os.makedirs(folder, exist_ok=True)
        self.config = os.path.join(folder, "empty.conf")
        open(self.config, "w").close()
        self.start()

    def start(self):
        # The driver, as the server, makes its socket and refuses one that
        # is left over from a brltty that was killed.
        if os.path.exists(self.display_socket):
            os.unlink(self.display_socket)
        log = open(os.path.join(self.folder, "brltty.log"), "ab")
        self.process = subprocess.Popen(
            self.prefix + [self.executable, "-n", "-e", "-q", "-f", self.config, "-b", "vr",
                           "-d", "server:" + self.display_socket, "-x", "no", "-s", "no",
                           "-A", "auth=none,host=:%d" % self.host, "-W", self.folder, "-U", self.folder,
                           "-P", os.path.join(self.folder, "brltty.pid")],
            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        log.close()
        self.starts += 1
        deadline = time.monotonic() + START_TIMEOUT
        while not self._ready():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise OSError("brltty did not start (exit %r); its log: %s" % (self.process.poll(), self.log()))
            time.sleep(0.02)

    def _ready(self):
        """The driver waits for the display (it takes one connection, and
        then its socket is gone) and the BrlAPI server takes connections.
        A socket left behind by a brltty that was killed refuses them."""
        if self.log().count("listening on: ") < self.starts:
            return False
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(self.api_socket)
            return True
        except OSError:
            return False
        finally:
            probe.close()

    def log(self):
        with open(os.path.join(self.folder, "brltty.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    @property
    def env(self):
        """What the game needs to reach this brltty."""
        return {"BRLAPI_HOST": ":%d" % self.host, "BRLAPI_AUTH": "none"}

    def kill(self):
        """Ends brltty at once, as a crash would, leaving its sockets behind."""
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def close(self):
        """Ends brltty, which waits for its display without heeding a
        request to end, and removes the BrlAPI socket and lock it leaves."""
        self.kill()
        for path in (self.api_socket, os.path.join(BRLAPI_SOCKETS, ".%d" % self.host)):
            if os.path.exists(path):
                os.unlink(path)


class StandInDisplay:
    """A braille display of `cells` cells on brltty's vr socket: connects,
    and connects again whenever brltty went away and came back. `shown`
    holds every text brltty showed on it, in order, trailing blanks cut."""

    def __init__(self, path, cells=40):
        self.path = path
        self.cells = cells
        self.shown = []
        self.connections = 0
        self._changed = threading.Condition()
        self._socket = None
        self._closed = False
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while not self._closed:
            try:
                sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                sock.connect(self.path)
            except OSError:
                sock.close()
                time.sleep(0.05)
                continue
            with self._changed:
                self._socket = sock
                self.connections += 1
            sock.sendall(b"cells %d\n" % self.cells)
            for raw in sock.makefile("rb"):
                match = VISUAL.match(raw.decode("utf-8", "replace").rstrip("\n"))
                if match:
                    with self._changed:
                        self.shown.append(unescape(match.group(1)).rstrip(" "))
                        self._changed.notify_all()
            with self._changed:
                self._socket = None
            sock.close()

    def press(self, command):
        """Presses a key of the display: one of brltty's commands (FwinRt,
        FwinLt, ...)."""
        with self._changed:
            sock = self._socket
        if sock is None:
            raise OSError("the stand-in display is not connected")
        sock.sendall(command.encode() + b"\n")

    def wait(self, predicate, since=0, timeout=10.0):
        """The index of the first text shown from `since` on for which the
        predicate holds, waiting for it; None when none came in time."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for i in range(since, len(self.shown)):
                    if predicate(self.shown[i]):
                        return i
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._changed.wait(min(left, 0.05))

    def count(self):
        with self._changed:
            return len(self.shown)

    def close(self):
        self._closed = True
        with self._changed:
            if self._socket is not None:
                self._socket.shutdown(socket.SHUT_RDWR)


class BrailleRig:
    """brltty and a stand-in display on it, in a folder of the test's own."""

    def __init__(self, folder, prefix=(), cells=40):
        self.brltty = Brltty(folder, free_host(), prefix)
        self.display = StandInDisplay(self.brltty.display_socket, cells)
        if self.display.wait(lambda text: True, timeout=START_TIMEOUT) is None:
            raise OSError("brltty showed nothing on the stand-in display; its log: %s" % self.brltty.log())

    @property
    def env(self):
        return self.brltty.env

    def restart(self):
        self.brltty.start()

    def close(self):
        self.display.close()
        self.brltty.close()
