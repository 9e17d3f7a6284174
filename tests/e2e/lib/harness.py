"""The end-to-end harness: the real game executable, copied into a fresh
program folder, started under its own Xvfb server with the disk audio
driver and a speech protocol peer, driven with real key presses through
xdotool, and watched through its standard output, its standard error,
the recorded audio, the peer and the files in its folder.

Each test is one script beside this package, tests/e2e/<name>.py, with a
`run(ctx)` function, started by CTest as the test e2e_<name>:
`python3 <script> --game <zelvane> --peer <e2e_ssip_peer> --work <folder>`.
Every part of the game is there, so a screen that does not open, a line that does not come
or a sound that is not heard fails the test. Only what the machine lacks
(root, private namespaces, an X server) raises Skip with the reason; the
script then exits with SKIP_CODE, which CTest reports as skipped.
"""

import argparse
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

from .audio import FIRST_TONE, OnsetTracker, Recording
from .braille import BrailleRig, BrailleUnavailable
from .speech_peer import SpeechPeer, end_by_terminating
from .x11_close import send_delete_window

SKIP_CODE = 77

# How long one step may take before the test gives up on it. Generous,
# since the sanitizer build starts several times slower, yet bounded so a
# hanging game fails the test instead of the CTest time-out.
STEP_TIMEOUT = 10.0

# The lines SDL's disk audio driver writes to standard error on opening;
# they are SDL's, not the game's.
SDL_DISK_NOTICE = ("CRITICAL: You are using the SDL disk i/o audio driver!",
                   "CRITICAL:  Writing to file [")

MENU_ENTRY = "Main Menu. Start Game."
MENU_ENTRIES = ["Start Game", "Shop", "Settings", "How to Play", "Quit"]
MAIN_INTRO = "Zelvane. Main menu. Use arrow keys and Enter."
SETTINGS_INTRO = "Settings. Left and Right change values."
GAME_START = "Game start. Listen."

# The two records as the game writes them with nothing changed.
DEFAULT_SETTINGS = {
    "master_volume": 0.8, "speech": True, "difficulty": "Normal", "stereo_width": 1.0, "language": "en",
    "music_volume": 0.45, "music_enabled": True, "music_track": 0, "audio_theme": "default",
    "speech_rate": 1.0, "hard_world": False,
}
DEFAULT_PROGRESS = {
    "coins": 0, "high_score": 0, "total_runs": 0,
    "owned": {"extra_life": False, "slow_cues": False, "score_boost": False, "hazard_shield": False,
              "audio_theme": False},
    "consumables": {"extra_life": 0, "slow_cues": 0, "hazard_shield": 0},
}


# Every program a test starts is killed when the test's own process dies,
# so that a test ended by CTest's time-out leaves no server or game behind.
DIE_WITH_TEST = ["setpriv", "--pdeathsig", "KILL", "--"] if shutil.which("setpriv") else []


class Skip(Exception):
    """The machine lacks what the test needs: root, private namespaces, an
    X server or a brltty with the virtual driver."""


class Failure(AssertionError):
    pass


def record(base, **changes):
    """A copy of a record with some keys changed."""
    document = json.loads(json.dumps(base))
    document.update(changes)
    return document


def check(condition, message):
    if not condition:
        raise Failure(message)


class Display:
    """A private Xvfb server on a display number of its own choosing."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            DIE_WITH_TEST + ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + STEP_TIMEOUT
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                break
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        if not number.strip():
            self.stop()
            raise Failure("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def stop(self):
        end_by_terminating(self.process)


class ProgramFolder:
    """A fresh folder holding a copy of the game, so that the game's ROOT is
    this folder and every file it writes lands here."""

    def __init__(self, path, game, executable="zelvane"):
        self.path = path
        if os.path.exists(path):
            shutil.rmtree(path)
        os.makedirs(path)
        self.executable = os.path.join(path, executable)
        shutil.copy2(game, self.executable)

    def file(self, *parts):
        return os.path.join(self.path, *parts)

    def write_json(self, name, document):
        with open(self.file(name), "w", encoding="utf-8") as f:
            json.dump(document, f, indent=2, ensure_ascii=False)

    def read_bytes(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def read_json(self, name):
        """The parsed record; fails the test when it is not valid JSON."""
        data = self.read_bytes(name)
        try:
            return json.loads(data.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as error:
            raise Failure("%s is not valid JSON (%s): %r" % (name, error, data[:200]))

    def snapshot(self):
        """{relative path: bytes} of every file but the game itself."""
        files = {}
        for folder, _, names in os.walk(self.path):
            for name in names:
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, self.path)
                if full == self.executable or os.path.islink(full):
                    continue
                with open(full, "rb") as f:
                    files[rel] = f.read()
        return files


class Game:
    """One start of the game. Standard output and standard error are read
    line by line on threads; `expect` walks through standard output in
    order."""

    def __init__(self, ctx, folder, audio_driver="disk", command=None, extra_env=None):
        self.ctx = ctx
        self.folder = folder
        self.audio_path = os.path.join(ctx.work, "audio-%d.raw" % ctx.next_number())
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": ctx.work,
            "LANG": "C.UTF-8",
            "DISPLAY": ctx.display.name,
            "SDL_AUDIODRIVER": audio_driver,
            "SDL_DISKAUDIOFILE": self.audio_path,
            # Never let the speech client start the player's real service.
            "SPEECHD_CMD": "/bin/false",
            "SPEECHD_ADDRESS": ctx.peer.address,
            # BrlAPI's host number that no test's brltty takes (theirs start
            # at 1000), so the player's own braille display is never written.
            "BRLAPI_HOST": ":999",
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        # In a sanitizer build, leaks are hunted by the unit tests, which run
        # the whole game headless. Against a real X server SDL loads and
        # unloads libraries while it runs, and what they keep until the end
        # is reported with stacks that cannot be resolved.
        if "detect_leaks" not in env.get("ASAN_OPTIONS", ""):
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        env.update(extra_env or {})
        # A private network namespace holds only a loopback device that is
        # down, so every download fails at once and nothing leaves the
        # machine; a private mount namespace lets a test hide or replace
        # folders for this process alone.
        script = command or 'exec "$0"'
        argv = DIE_WITH_TEST + ["unshare", "--net", "--mount", "--", "sh", "-c", script, folder.executable]
        self.lines = []
        # When each line of standard output was read, in seconds since the
        # epoch, to set beside a service's log.
        self.line_times = []
        self.errors = []
        self.cursor = 0
        self._changed = threading.Condition()
        self._open_streams = 2
        self.started = time.monotonic()
        # A session of its own, so that the game and any shell around it can
        # be ended together by the group id.
        self.process = subprocess.Popen(argv, cwd=ctx.work, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        ctx.games.append(self)
        threading.Thread(target=self._read, args=(self.process.stdout, self.lines, self.line_times),
                         daemon=True).start()
        threading.Thread(target=self._read, args=(self.process.stderr, self.errors), daemon=True).start()
        self.window = None
        self.onsets = []
        self._tracker = None

    def _line_text(self, raw):
        """One line of the game's output as text, without its line end."""
        return raw.decode("utf-8", "replace").rstrip("\n")

    def _read(self, stream, into, times=None):
        for raw in iter(stream.readline, b""):
            with self._changed:
                into.append(self._line_text(raw))
                if times is not None:
                    times.append(time.time())
                self._changed.notify_all()
        with self._changed:
            self._open_streams -= 1
            self._changed.notify_all()

    # Standard output and standard error.

    def expect(self, text, timeout=STEP_TIMEOUT):
        """Waits for the next line and checks that it is `text`."""
        line = self.next_line(timeout)
        check(line == text, "expected %r on standard output, got %r; the lines before it: %r"
              % (text, line, self.lines[max(0, self.cursor - 6):self.cursor - 1]))

    def skip_to(self, text, timeout=STEP_TIMEOUT):
        """Waits for a line equal to `text`, passing over any lines before
        it, and moves the cursor past it; returns its index."""
        return self.expect_match(lambda line: line == text, repr(text), timeout)

    def expect_match(self, predicate, what, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for i in range(self.cursor, len(self.lines)):
                    if predicate(self.lines[i]):
                        self.cursor = i + 1
                        return i
                left = deadline - time.monotonic()
                if left <= 0 or self._open_streams == 0:
                    break
                self._changed.wait(min(left, 0.05))
        raise Failure("expected %s on standard output; got after line %d: %r\nstandard error: %r"
                      % (what, self.cursor, self.lines[self.cursor:], self.game_errors()))

    def next_line(self, timeout=STEP_TIMEOUT):
        """The line at the cursor, waiting for it; the cursor moves past it."""
        index = self.expect_match(lambda line: True, "any line", timeout)
        return self.lines[index]

    def game_errors(self):
        """Standard error without SDL's own notices."""
        return [line for line in self.errors if line and not line.startswith(SDL_DISK_NOTICE)]

    def wait_for_errors(self, count, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while len(self.game_errors()) < count and time.monotonic() < deadline:
            time.sleep(0.02)
        return self.game_errors()

    # The window and the keyboard.

    def xdotool(self, *args, timeout=STEP_TIMEOUT):
        env = dict(os.environ, DISPLAY=self.ctx.display.name)
        return subprocess.run(["xdotool"] + [str(a) for a in args], env=env, capture_output=True, text=True,
                              timeout=timeout)

    def find_window(self, timeout=STEP_TIMEOUT):
        """Waits for the visible window named "Zelvane" and gives it the
        keyboard focus; returns its id."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", "^Zelvane$")
            ids = [int(w) for w in found.stdout.split()]
            if ids:
                self.window = ids[0]
                self.xdotool("windowfocus", "--sync", self.window)
                return self.window
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise Failure("no window named Zelvane appeared; exit status %r, standard error %r"
                      % (self.process.poll(), self.game_errors()))

    def press(self, *keys, hold=0.03, gap=0.03):
        """Presses each key in turn, holding it `hold` seconds: one xdotool
        call, so the keys arrive in order and quickly."""
        if self.window is None:
            self.find_window()
        args = []
        for key in keys:
            args += ["keydown", key, "sleep", hold, "keyup", key, "sleep", gap]
        result = self.xdotool(*args)
        check(result.returncode == 0, "xdotool failed: %s" % result.stderr)

    def release(self, *keys):
        """Lets go of keys that may have been left held down."""
        self.xdotool("keyup", *keys)

    def step(self, key, *lines, timeout=STEP_TIMEOUT):
        """Presses one key and waits for the lines it must speak, in order."""
        self.press(key)
        for line in lines:
            self.expect(line, timeout)

    def close_window(self):
        """Closes the window the way a window manager does, after checking
        that the window asks for that (it lists WM_DELETE_WINDOW among its
        WM_PROTOCOLS; a manager kills a window that does not)."""
        if self.window is None:
            self.find_window()
        env = dict(os.environ, DISPLAY=self.ctx.display.name)
        protocols = subprocess.run(["xprop", "-id", str(self.window), "WM_PROTOCOLS"], env=env,
                                   capture_output=True, text=True, timeout=STEP_TIMEOUT).stdout
        check("WM_DELETE_WINDOW" in protocols, "the window does not take WM_DELETE_WINDOW: %r" % protocols)
        send_delete_window(self.ctx.display.name, self.window)

    # The process.

    def wait_exit(self, timeout=STEP_TIMEOUT):
        """Waits for the game to end and for its last lines to be read;
        returns the exit status."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("the game did not end within %.0f s; standard output %r" % (timeout, self.lines[-5:]))
        with self._changed:
            self._changed.wait_for(lambda: self._open_streams == 0, STEP_TIMEOUT)
        return status

    def kill(self, sig=signal.SIGKILL):
        """Sends the signal to the game (and the shell around it, if any)."""
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                pass
            self.process.wait()

    def start_up(self):
        """Waits for the main menu: the introduction (after any download
        failure lines), then the menu's entry speech, and the window."""
        self.skip_to(MAIN_INTRO)
        self.expect(MENU_ENTRY)
        self.find_window()

    def choose(self, entry, first_line):
        """On the main menu, from its first entry: walks Down to `entry`,
        hearing each entry named, chooses it with Enter and waits for its
        "selected" line, then for `first_line`: the screen opened. Anything
        else fails the test."""
        for name in MENU_ENTRIES[1:MENU_ENTRIES.index(entry) + 1]:
            self.step("Down", name)
        self.step("Return", entry + " selected")
        line = self.next_line()
        check(line == first_line, "after choosing %r came %r, not %r: the screen did not open" % (entry, line, first_line))

    def open_settings(self):
        return self.choose("Settings", SETTINGS_INTRO)

    def open_shop(self, coins):
        return self.choose("Shop", "Shop. Coins %d." % coins)

    def start_run(self):
        return self.choose("Start Game", GAME_START)

    def quit(self):
        """Chooses Quit on the main menu, from its first entry; returns the
        exit status."""
        self.step("Up", "Quit")
        self.step("Return", "Quit selected")
        return self.wait_exit()

    # The recorded audio.

    def hear(self):
        """Reads what the mixer has recorded since the last call; returns
        every onset heard so far, as (frame, frequency, left, right)."""
        if self._tracker is None:
            self._tracker = OnsetTracker(Recording(self.audio_path), sorted(FIRST_TONE.values()))
        self._tracker.recording.read_more()
        self.onsets.extend(self._tracker.advance())
        return self.onsets

    def peaks(self, start, end):
        """The largest sample magnitudes of the left and right channels in
        the recorded frames from `start` to `end`."""
        self.hear()
        recording = self._tracker.recording
        start = max(0, start)
        return (max(map(abs, recording.left[start:end]), default=0),
                max(map(abs, recording.right[start:end]), default=0))

    def hear_position(self):
        """The number of frames recorded so far."""
        self.hear()
        return self._tracker.recording.frames

    def wait_sound(self, predicate, what, since=0, timeout=STEP_TIMEOUT):
        """Waits until an onset from index `since` on satisfies the
        predicate; returns its index in `onsets`."""
        deadline = time.monotonic() + timeout
        while True:
            onsets = self.hear()
            for i in range(since, len(onsets)):
                if predicate(*onsets[i]):
                    return i
            if time.monotonic() > deadline:
                raise Failure("never heard %s; heard %r" % (what, onsets[since:]))
            time.sleep(0.02)


class Context:
    """What one test script works with: the game executable, its work
    folder, one Xvfb server, one speech peer, and every game it started."""

    def __init__(self, game, peer_tool, work):
        self.game = game
        self.peer_tool = peer_tool
        self.work = work
        self.games = []
        self.peers = []
        self.braille_rigs = []
        self._number = 0
        # Unix socket paths are limited to about 100 bytes, so the peer's
        # socket lives in a short temporary folder, not the build tree.
        probe = subprocess.run(["unshare", "--net", "--mount", "--", "true"], capture_output=True, text=True)
        if probe.returncode != 0:
            raise Skip("cannot start the game in private namespaces: " + probe.stderr.strip())
        self.short_dir = tempfile.mkdtemp(prefix="zv-e2e-")
        self.display = Display()
        self.peer = self.speech_peer("ssip.sock")

    def speech_peer(self, name, behaviour="answer"):
        """Starts another speech peer on a socket of the given name; it is
        closed with the context."""
        peer = SpeechPeer(self.peer_tool, os.path.join(self.short_dir, name), behaviour, DIE_WITH_TEST)
        self.peers.append(peer)
        return peer

    def braille(self, cells=40):
        """Starts brltty with a stand-in display of `cells` cells of the
        test's own; closed with the context. The game reaches it with
        `extra_env=rig.env`."""
        try:
            rig = BrailleRig(os.path.join(self.short_dir, "brltty-%d" % self.next_number()), DIE_WITH_TEST, cells)
        except BrailleUnavailable as lack:
            raise Skip(str(lack)) from lack
        self.braille_rigs.append(rig)
        return rig

    def next_number(self):
        self._number += 1
        return self._number

    def folder(self, name="game"):
        return ProgramFolder(os.path.join(self.work, name), self.game)

    def start(self, folder, **options):
        game = Game(self, folder, **options)
        return game

    def close(self):
        for game in self.games:
            game.kill()
        for peer in self.peers:
            peer.close()
        for rig in self.braille_rigs:
            rig.close()
        self.display.stop()
        shutil.rmtree(self.short_dir, ignore_errors=True)


def run_reported(body, holder):
    """Runs body() and ends the script: prints PASSED, or SKIPPED with the
    reason (exit SKIP_CODE), or the failure's trace with what each game of
    holder.games printed (exit 1); closes holder (set by body as it goes,
    a list of one, so a context made half-way is still closed)."""
    code = 0
    try:
        body()
        print("PASSED")
    except Skip as skip:
        print("SKIPPED: %s" % skip)
        code = SKIP_CODE
    except Exception:  # noqa: BLE001 - every failure ends the test with its trace
        traceback.print_exc()
        for game in (holder[0].games if holder else []):
            print("--- game in %s: exit %r\nstdout: %r\nstderr: %r" % (
                getattr(game.folder, "path", game.folder), game.process.poll(), game.lines, game.errors))
        code = 1
    finally:
        if holder:
            holder[0].close()
    sys.exit(code)


def main(run):
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--peer", required=True, help="the speech peer program, e2e_ssip_peer")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    if os.path.exists(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    holder = []

    def body():
        if os.geteuid() != 0:
            raise Skip("needs root: the tests start the game in private network and mount namespaces")
        holder.append(Context(os.path.abspath(args.game), os.path.abspath(args.peer), os.path.abspath(args.work)))
        run(holder[0])

    run_reported(body, holder)
