"""The Windows game end to end under Wine: the cross-built executable with
its DLLs and font in a fresh program folder named in Russian and Japanese,
started without network under Xvfb, with Wine's sound going to a
PulseAudio null sink whose monitor is recorded, and with a stand-in for the
system voice registered for CLSID_SpVoice in the Wine prefix that logs
every call. Driven with real key presses through xdotool, as the Linux
tests drive the Linux game:
the first start reaches the main menu, the voice is created, given the
normal rate and the English voice, queues the introduction and the menu's
entry speech, which the game says on its own, and speaks the answer to each
key interrupting the one before, never as XML; standard error names the
Windows voice; the speech speed setting reaches the voice; the stereo preview
is heard left and then right; Quit saves the records in the folder; a
second start buys in the shop and saves progress.json.

Then with a stand-in NVDA running (an RPC server built from NVDA's published
interface definition, not the game's, which logs each call and refuses any
whose bytes are not the call's own arguments in NVDA's layout): the game
names NVDA on standard error, queues its own texts with speakText through a
menu walk and a whole run, answers a key with cancelSpeech, then speakSsml
at normal priority, brailles every line, and leaves the voice silent; every
request's bytes are exactly those NVDA's layout gives the logged call; the
stand-in killed, the next text is spoken by the voice and standard error
says so. With a stand-in of NVDA before 2024.1 (the first interface only), a
key's answer is cancelSpeech, then speakText. With a stand-in that hangs in
a call, the voice takes over within about a second, standard error says so,
and Quit still ends the game at once.

With a stand-in JAWS (its main window, and its automation object registered
in the prefix, which logs each call): the game names JAWS on standard error,
queues its own texts with SayString(text, false), speaks the answer to a key
with SayString(text, true), and leaves the voice silent; the window gone, the
next text is spoken by the voice. NVDA running beside JAWS speaks instead of
it; JAWS's object registered without its window running is left alone.

Last, the game in a folder it cannot write, as in C:\Program Files: the
folder bound read-only onto itself in the game's mount namespace (which
holds for root too; Wine's server, which opens the files, is started in
that namespace). The game says where it keeps its records instead, its
user's %LOCALAPPDATA%\Zelvane, in words and on the voice; it writes the
fallback tones there and plays them, and saves the settings there.

Started by CTest as e2e_wine (tests/windows.cmake); it boots a Wine prefix
of its own."""

import argparse
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from lib.harness import (DEFAULT_PROGRESS, MAIN_INTRO, MENU_ENTRY, STEP_TIMEOUT, Display, Failure, Game,  # noqa: E402
                         ProgramFolder, Skip, check, record, run_reported)
from lib import walks  # noqa: E402
from lib.audio import FIRST_TONE  # noqa: E402
from lib.speech_peer import end_by_terminating  # noqa: E402

# A folder name in two scripts beyond the system's code page.
FOLDER_NAME = "Зелвейн ゼルヴェイン"
CLSID_SPVOICE = "{96749377-3391-11D2-9EE3-00C04F797396}"
# The stand-in JAWS object's own class id (tests/windows/jaws_standin.cpp);
# the game finds it by the ProgID.
CLSID_JAWS_STANDIN = "{C474F192-88BD-49E9-959E-E678C473651F}"
JAWS_PROGID = "FreedomSci.JawsApi"
# SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML: a text that cuts off the
# one before.
INTERRUPTING = 19
# SPF_ASYNC | SPF_IS_NOT_XML: a text that follows the one before.
QUEUED = 17
# Wine is slow to start a process the first time in a prefix.
START_TIMEOUT = 60.0


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(env, *args):
    return subprocess.run(["wine"] + list(args), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True, timeout=START_TIMEOUT)


class WineFolder(ProgramFolder):
    """A fresh program folder holding the game, the DLLs it loads and its
    font, as the ZIP file lays them out."""

    def __init__(self, path, args):
        super().__init__(path, args.game, "zelvane.exe")
        os.makedirs(self.file("fonts"))
        shutil.copy2(args.font, self.file("fonts", "unifont_jp.otf"))
        subprocess.run(["bash", args.copy_dlls, self.executable, path, args.dlls], check=True)


class SoundSink:
    """A PulseAudio server of the test's own with one null sink, whose
    monitor is recorded as raw 16-bit stereo at 44100 Hz into a file."""

    def __init__(self, short_dir, recording):
        self.socket = os.path.join(short_dir, "pulse.sock")
        env = dict(os.environ, PULSE_RUNTIME_PATH=short_dir, HOME=short_dir)
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--load=module-null-sink sink_name=zelvane rate=44100 channels=2",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + self.socket],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.address = "unix:" + self.socket
        deadline = time.monotonic() + STEP_TIMEOUT
        while subprocess.run(["pactl", "--server", self.address, "info"], capture_output=True).returncode != 0:
            if self.server.poll() is not None or time.monotonic() > deadline:
                raise Failure("PulseAudio did not start")
            time.sleep(0.1)
        self.out = open(recording, "wb")
        self.recorder = subprocess.Popen(
            ["parec", "--server", self.address, "-d", "zelvane.monitor", "--raw", "--format=s16le", "--rate=44100",
             "--channels=2", "--latency-msec=10"], stdout=self.out, stderr=subprocess.DEVNULL)

    def stop(self):
        for process in (self.recorder, self.server):
            end_by_terminating(process)
        self.out.close()


def logged_calls(log):
    """The calls a stand-in logged so far, one a line; none before its log exists."""
    try:
        with open(log, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f]
    except FileNotFoundError:
        return []


def register_in_process_server(env, dll, clsid, what):
    """Registers the DLL as the in-process server of the class id in the
    Wine prefix."""
    key = "HKLM\\Software\\Classes\\CLSID\\%s\\InprocServer32" % clsid
    for extra in (["/ve", "/d", wine_path(dll)], ["/v", "ThreadingModel", "/d", "Both"]):
        result = wine(env, "reg", "add", key, *extra, "/f")
        check(result.returncode == 0, "registering %s failed: %s" % (what, result.stderr))


class CallLog:
    """The calls a stand-in logged, one a line, in the file `log`."""

    name = "the stand-in"

    def calls(self):
        return logged_calls(self.log)

    def wait_for(self, *lines):
        """Waits until the calls hold `lines` one right after another;
        returns the index of the first."""
        lines = list(lines)
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            calls = self.calls()
            for i in range(len(calls) - len(lines) + 1):
                if calls[i:i + len(lines)] == lines:
                    return i
            if time.monotonic() > deadline:
                raise Failure("%s never got %r in a row; it got %r" % (self.name, lines, calls[-12:]))
            time.sleep(0.05)


class StandInVoice:
    """The stand-in voice's DLL, copied into the work folder and registered
    for CLSID_SpVoice in the Wine prefix; its log lies beside it."""

    def __init__(self, dll, folder, env):
        os.makedirs(folder, exist_ok=True)
        self.dll = os.path.join(folder, "sapi_standin.dll")
        shutil.copy2(dll, self.dll)
        self.log = os.path.join(folder, "sapi_standin.log")
        register_in_process_server(env, self.dll, CLSID_SPVOICE, "the stand-in voice")

    def calls(self):
        return logged_calls(self.log)

    def wait_for(self, line, timeout=STEP_TIMEOUT, since=0):
        """Waits for `line` among the calls from the `since`-th on."""
        deadline = time.monotonic() + timeout
        while line not in self.calls()[since:]:
            if time.monotonic() > deadline:
                raise Failure("the voice never got %r; it got %r" % (line, self.calls()[-12:]))
            time.sleep(0.05)

    def spoken(self, since=0):
        return [call for call in self.calls()[since:] if call.startswith("speak ")]


class StandInJaws(CallLog):
    """The stand-in JAWS object's DLL (tests/windows/jaws_standin.cpp),
    copied into the work folder and registered in the Wine prefix for JAWS's
    ProgID; its log lies beside it."""

    name = "JAWS"

    def __init__(self, dll, folder, env):
        os.makedirs(folder, exist_ok=True)
        self.dll = os.path.join(folder, "jaws_standin.dll")
        shutil.copy2(dll, self.dll)
        self.log = os.path.join(folder, "jaws_standin.log")
        result = wine(env, "reg", "add", "HKCR\\%s\\CLSID" % JAWS_PROGID, "/ve", "/d", CLSID_JAWS_STANDIN, "/f")
        check(result.returncode == 0, "registering JAWS's ProgID failed: %s" % result.stderr)
        register_in_process_server(env, self.dll, CLSID_JAWS_STANDIN, "the stand-in JAWS object")


class StandInProgram(CallLog):
    """A stand-in program started in the Wine prefix with its log file as
    first argument, running until killed; started once it has logged a line
    that begins with `ready`."""

    def __init__(self, exe, log, env, ready, extra=()):
        os.makedirs(os.path.dirname(log), exist_ok=True)
        self.log = log
        if os.path.exists(self.log):
            os.remove(self.log)
        argv = ["wine", exe, wine_path(self.log)] + list(extra)
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, start_new_session=True)
        deadline = time.monotonic() + START_TIMEOUT
        while not any(call.startswith(ready) for call in self.calls()):
            if self.process.poll() is not None:
                raise Failure("%s ended: %r" % (self.name, self.process.stderr.read()))
            check(time.monotonic() < deadline, "%s never got ready" % self.name)
            time.sleep(0.05)

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


class StandInNvda(StandInProgram):
    """The stand-in NVDA (tests/windows/nvda_standin.cpp), started in the
    Wine prefix and logging to its own file; mode "old": NVDA before
    2024.1, "hang": an NVDA that never answers speakSsml."""

    name = "NVDA"

    def __init__(self, exe, folder, env, mode=None):
        log = os.path.join(folder, "nvda-%s.log" % mode if mode else "nvda.log")
        super().__init__(exe, log, env, "listening ", [mode] if mode else [])


class JawsWindow(StandInProgram):
    """JAWS's main window (tests/windows/jaws_window.cpp): JAWS runs while
    it is there."""

    name = "JAWS's window"

    def __init__(self, exe, folder, env):
        super().__init__(exe, os.path.join(folder, "jaws_window.log"), env, "window")


class WineGame(Game):
    """The game under Wine. msvcrt's text mode ends each line with CR LF."""

    def _line_text(self, raw):
        return raw.decode("utf-8", "replace").rstrip("\r\n")


class NoSpeechPeer:
    address = "unix_socket:/nonexistent/zelvane.sock"


class WineContext:
    def __init__(self, args, work):
        probe = subprocess.run(["unshare", "--net", "--mount", "--", "true"], capture_output=True, text=True)
        if probe.returncode != 0:
            raise Skip("cannot start the game in private namespaces: " + probe.stderr.strip())
        self.args = args
        self.work = work
        self.games = []
        self._number = 0
        self.peer = NoSpeechPeer()
        self.short_dir = tempfile.mkdtemp(prefix="zv-wine-")
        self.display = Display()
        self.recording = os.path.join(work, "sink.raw")
        self.sink = SoundSink(self.short_dir, self.recording)
        self.wine_env = self.boot_prefix(os.path.join(work, "prefix"))
        self.voice = StandInVoice(args.standin, os.path.join(work, "voice"), self.wine_env)
        # Registered throughout: JAWS's object alone, without its window, is
        # no running JAWS.
        self.jaws = StandInJaws(args.jaws_standin, os.path.join(work, "jaws"), self.wine_env)

    def jaws_window(self):
        return JawsWindow(self.args.jaws_window, os.path.join(self.work, "jaws"), self.wine_env)

    def boot_prefix(self, prefix):
        """A fresh Wine prefix, as a player's new machine, booted with this
        test's display and sound server: Wine's desktop process keeps the
        display it was started with for as long as the prefix's server runs."""
        env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY=self.display.name, PULSE_SERVER=self.sink.address)
        env.pop("WINESERVER", None)
        subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=240, check=True)
        return env

    def next_number(self):
        self._number += 1
        return self._number

    def folder(self):
        return WineFolder(os.path.join(self.work, FOLDER_NAME), self.args)

    def start(self, folder, before=""):
        """Starts the game in the folder; `before`: shell commands run first
        in the game's namespaces."""
        env = {name: self.wine_env[name]
               for name in ("WINEPREFIX", "WINEARCH", "WINEDEBUG", "WINEDLLOVERRIDES", "PULSE_SERVER")}
        game = WineGame(self, folder, audio_driver="wasapi", command=before + 'exec wine "$0"', extra_env=env)
        game.audio_path = self.recording
        return game

    def close(self):
        for game in self.games:
            game.kill()
        if getattr(self, "wine_env", None):
            subprocess.run(["wineserver", "-k"], env=self.wine_env, capture_output=True)
            shutil.rmtree(self.wine_env["WINEPREFIX"], ignore_errors=True)
        self.sink.stop()
        self.display.stop()
        shutil.rmtree(self.short_dir, ignore_errors=True)


def named_on_stderr(game, line):
    """Waits for the line on the game's standard error, read on a thread of
    its own."""
    deadline = time.monotonic() + STEP_TIMEOUT
    while line not in game.errors:
        check(time.monotonic() < deadline, "standard error never said %r: %r" % (line, game.errors))
        time.sleep(0.05)


def start_speaking_through(ctx, folder, speech):
    """Starts the game, waits for its main menu and window, and for
    standard error to name the speech it chose ("Speech: NVDA", ...)."""
    game = ctx.start(folder)
    game.skip_to(MENU_ENTRY, timeout=START_TIMEOUT)
    game.find_window()
    named_on_stderr(game, speech)
    return game


def first_start(ctx, folder):
    game = ctx.start(folder)
    game.skip_to("Zelvane. Main menu. Use arrow keys and Enter.", timeout=START_TIMEOUT)
    game.expect(MENU_ENTRY)
    game.find_window()
    voice = ctx.voice
    voice.wait_for("speak %d %s" % (QUEUED, MENU_ENTRY))
    named_on_stderr(game, "Speech: Windows voice")
    check(ctx.jaws.calls() == [], "JAWS's object was used without JAWS running: %r" % ctx.jaws.calls())
    calls = voice.calls()
    check(calls[0] == "created", "the voice's first call was %r" % calls[0])
    check("rate 0" in calls, "the normal rate never reached the voice: %r" % calls)
    check(any(call.startswith("voice ") for call in calls), "no English voice was chosen: %r" % calls)
    spoken = voice.spoken()
    check(spoken == ["speak %d %s" % (QUEUED, text) for text in (MAIN_INTRO, MENU_ENTRY)],
          "the start-up texts did not follow one another: %r" % spoken)
    game.step("Down", "Shop")
    voice.wait_for("speak %d Shop" % INTERRUPTING)
    game.step("Up", "Start Game")
    voice.wait_for("speak %d Start Game" % INTERRUPTING)
    return game


def speech_speed(ctx, game):
    """One step up on Speech Speed reaches the voice as SAPI's rate 1 (1.1
    times the normal speed), and back down as 0."""
    game.step("Down", "Speech On")
    game.step("Down", "Speech Speed 100 percent")
    game.step("Right", "Speech Speed 110 percent")
    ctx.voice.wait_for("rate 1")
    game.step("Left", "Speech Speed 100 percent")
    deadline = time.monotonic() + STEP_TIMEOUT
    while ctx.voice.calls().count("rate 0") < 2:
        check(time.monotonic() < deadline, "the normal rate was not given back: %r" % ctx.voice.calls()[-4:])
        time.sleep(0.05)


def stereo_preview(game):
    """The shared walk to the stereo preview, from the speech speed row: the
    recording from Wine's sound output hears it hard left, then hard right."""
    game.step("Down", "Language English (en)")
    walks.stereo_preview(game)


def shop_visit(ctx, folder):
    folder.write_json("progress.json", record(DEFAULT_PROGRESS, coins=30))
    game = ctx.start(folder)
    game.skip_to(MENU_ENTRY, timeout=START_TIMEOUT)
    game.find_window()
    game.open_shop(30)
    game.step("Up", "Back")
    game.step("Up", "Audio Theme. Price 25 coins. Coins 30.")
    game.step("Return", "Bought Audio Theme. Coins 5.")
    progress = folder.read_json("progress.json")
    check(progress["coins"] == 5 and progress["owned"]["audio_theme"] is True,
          "after buying the audio theme progress.json holds %r" % progress)
    ctx.voice.wait_for("speak %d Bought Audio Theme. Coins 5." % INTERRUPTING)
    game.step("Escape", MENU_ENTRY)
    check(game.quit() == 0, "the second start did not end with status 0")
    leftovers = [name for name in os.listdir(folder.path) if name.endswith((".part", ".journal", ".tmp"))]
    check(leftovers == [], "temporary or journal files left beside the records: %r" % leftovers)


def ndr_string(text):
    """A [string] wchar_t* as NDR marshals it: maximum count, offset 0,
    actual count, then the UTF-16 units with the terminating zero."""
    units = text.encode("utf-16-le") + b"\0\0"
    count = len(units) // 2
    return struct.pack("<III", count, 0, count) + units


def published_request(call):
    """The request body NVDA's published interface gives a logged call:
    its own arguments and nothing else."""
    name, _, rest = call.partition(" ")
    if name in ("testIfRunning", "cancelSpeech", "getProcessId"):
        return b""
    if name in ("speakText", "brailleMessage"):
        return ndr_string(rest)
    if name == "speakSsml":
        level, priority, asynchronous, ssml = rest.split(" ", 3)
        body = ndr_string(ssml)
        body += b"\0" * (-len(body) % 4)
        return body + struct.pack("<iiB", int(level), int(priority), int(asynchronous))
    raise Failure("NVDA logged an unknown call %r" % call)


def check_wire(nvda):
    """Every request reached NVDA as exactly its own arguments in NVDA's
    layout, in the order of the calls logged."""
    wire = logged_calls(nvda.log + ".wire")
    refused = [line for line in wire if line.startswith("refused ")]
    check(refused == [], "NVDA refused requests not in its layout: %r" % refused[:3])
    calls = [call for call in nvda.calls() if not call.startswith("listening ")]
    check(len(wire) == len(calls), "NVDA logged %d calls but %d requests" % (len(calls), len(wire)))
    for call, line in zip(calls, wire):
        name, _, body = line.partition(" ")
        expected = published_request(call)
        check(name == call.split(" ")[0] and bytes.fromhex(body) == expected,
              "the request of %r was %s, not %s" % (call, body, expected.hex()))


def nvda_utterances(nvda):
    """NVDA's calls after the start as (cut, text, brailled): the text
    spoken, whether a cancelSpeech went right before it, and whether the
    brailleMessage of the same text came right after it."""
    calls = nvda.calls()
    heard = []
    for i, call in enumerate(calls):
        name, _, text = call.partition(" ")
        if name == "speakSsml":
            text = text.split(" ", 3)[3]
            check(text.startswith("<speak>") and text.endswith("</speak>"), "NVDA got SSML %r" % text)
            text = text[len("<speak>"):-len("</speak>")]
            for escaped, plain in (("&lt;", "<"), ("&gt;", ">"), ("&quot;", '"'), ("&apos;", "'"), ("&amp;", "&")):
                text = text.replace(escaped, plain)
        elif name != "speakText":
            continue
        cut = i > 0 and calls[i - 1] == "cancelSpeech"
        brailled = i + 1 < len(calls) and calls[i + 1] == "brailleMessage " + text
        heard.append((cut, text, brailled))
    return heard


# Lines on standard output that report a failure rather than say a text.
REPORTS = ("Asset download skipped: ", "Music download skipped for ", "Music skipped: ")


def check_heard(nvda, lines, cut):
    """NVDA spoke every line the game said, in order, and brailled it;
    `cut(index, text)`: True for a key's answer, which must come right
    after a cancelSpeech, False for a text the game says on its own, which
    must not, None where either will do."""
    said = [line for line in lines if not line.startswith(REPORTS)]
    def all_brailled():
        heard = nvda_utterances(nvda)
        return len(heard) >= len(said) and all(brailled for _, _, brailled in heard)

    deadline = time.monotonic() + STEP_TIMEOUT
    while not all_brailled() and time.monotonic() < deadline:
        time.sleep(0.05)
    heard = nvda_utterances(nvda)
    texts = [text for _, text, _ in heard]
    check(texts == said, "NVDA heard %r, the game said %r" % (texts, said))
    for index, (was_cut, text, brailled) in enumerate(heard):
        check(brailled, "%r was not brailled" % text)
        wanted = cut(index, text)
        check(wanted is None or was_cut == wanted, "%r %s" % (text, "cut in" if was_cut else "did not cut"))


def nvda_walk(ctx, folder):
    """With NVDA 2024.1 or later, and JAWS running beside it: the game's own
    texts queue, a key's answer is a cancel and then the text as SSML at
    normal priority, every line is brailled, the voice and JAWS say nothing,
    and each request holds only its call's arguments; NVDA gone, the next
    text is the voice's, and standard error says so."""
    window = ctx.jaws_window()
    try:
        nvda_and_jaws(ctx, folder)
    finally:
        window.kill()


def nvda_and_jaws(ctx, folder):
    nvda = StandInNvda(ctx.args.nvda_standin, os.path.join(ctx.work, "nvda"), ctx.wine_env)
    voice_mark = len(ctx.voice.calls())
    game = start_speaking_through(ctx, folder, "Speech: NVDA")
    first = game.lines.index(MAIN_INTRO)
    nvda.wait_for("speakText " + MENU_ENTRY, "brailleMessage " + MENU_ENTRY)
    calls = nvda.calls()
    check(calls[1:3] == ["testIfRunning", "getProcessId"], "NVDA was not asked first whether it runs: %r" % calls)
    check("cancelSpeech" not in calls and not any(c.startswith("speakSsml") for c in calls),
          "the texts the game said on its own cut in: %r" % calls)
    game.step("Down", "Shop")
    nvda.wait_for("cancelSpeech", "speakSsml -1 0 1 <speak>Shop</speak>", "brailleMessage Shop")
    game.step("Up", "Start Game")
    nvda.wait_for("cancelSpeech", "speakSsml -1 0 1 <speak>Start Game</speak>", "brailleMessage Start Game")
    # A whole run, unanswered: its misses and its end are the game's own.
    game.start_run()
    game.skip_to("Miss. 0 lives.", timeout=60)
    game.expect_match(lambda line: line.startswith("Game over."), "the end of the run")
    game.skip_to(MENU_ENTRY, timeout=30)

    def cut(index, text):
        if index < 2 or text.startswith(("Miss.", "Game over.")):
            return False
        if text in ("Shop", "Start Game", "Start Game selected"):
            return True
        return None

    check_heard(nvda, game.lines[first:], cut)
    check_wire(nvda)
    check(ctx.voice.spoken(voice_mark) == [], "the voice spoke beside NVDA: %r" % ctx.voice.spoken(voice_mark))
    nvda.kill()
    game.step("Down", "Shop")
    ctx.voice.wait_for("speak %d Shop" % INTERRUPTING, since=voice_mark)
    named_on_stderr(game, "Speech: Windows voice (NVDA stopped answering)")
    game.step("Up", "Start Game")
    check(game.quit() == 0, "the start with NVDA did not end with status 0")
    check(ctx.jaws.calls() == [], "JAWS was used beside NVDA: %r" % ctx.jaws.calls())


def jaws_walk(ctx, folder):
    """With JAWS running and no NVDA: the game's own texts queue behind one
    another, a key's answer flushes, the speed row says JAWS's own rate
    holds, the voice says nothing; JAWS's window gone, the next text is the
    voice's."""
    window = ctx.jaws_window()
    try:
        voice_mark = len(ctx.voice.calls())
        game = start_speaking_through(ctx, folder, "Speech: JAWS")
        ctx.jaws.wait_for("created", "SayString 0 " + MAIN_INTRO, "SayString 0 " + MENU_ENTRY)
        # JAWS speaks at its player's rate, and the speed row says so.
        game.open_settings()
        game.step("Down", "Speech On")
        game.step("Down", "Speech Speed 100 percent. Your screen reader's own speed is used")
        game.step("Escape", MENU_ENTRY)
        game.step("Down", "Shop")
        ctx.jaws.wait_for("SayString 1 " + MENU_ENTRY, "SayString 1 Shop")
        check(ctx.voice.spoken(voice_mark) == [], "the voice spoke beside JAWS: %r" % ctx.voice.spoken(voice_mark))
        window.kill()
        game.step("Up", "Start Game")
        ctx.voice.wait_for("speak %d Start Game" % INTERRUPTING, since=voice_mark)
        named_on_stderr(game, "Speech: Windows voice (JAWS stopped answering)")
        check(ctx.jaws.calls()[-1] == "SayString 1 Shop", "JAWS was called after its window went: %r"
              % ctx.jaws.calls()[-3:])
        check(game.quit() == 0, "the start with JAWS did not end with status 0")
    finally:
        window.kill()


def old_nvda(ctx, folder):
    """NVDA before 2024.1 has no SSML: a key's answer is a cancel, then the
    text."""
    nvda = StandInNvda(ctx.args.nvda_standin, os.path.join(ctx.work, "nvda"), ctx.wine_env, mode="old")
    try:
        game = start_speaking_through(ctx, folder, "Speech: NVDA")
        nvda.wait_for("speakText " + MENU_ENTRY, "brailleMessage " + MENU_ENTRY)
        game.step("Down", "Shop")
        nvda.wait_for("cancelSpeech", "speakText Shop", "brailleMessage Shop")
        check(not any(c.startswith("speakSsml") for c in nvda.calls()), "SSML went to an old NVDA: %r" % nvda.calls())
        game.step("Up", "Start Game")
        nvda.wait_for("cancelSpeech", "speakText Start Game", "brailleMessage Start Game")
        first = game.lines.index(MAIN_INTRO)
        check_heard(nvda, game.lines[first:], lambda index, text: index >= 2)
        check_wire(nvda)
        check(game.quit() == 0, "the start with an old NVDA did not end with status 0")
    finally:
        nvda.kill()


# How long a hung NVDA may hold the text it hangs in: its call's limit (a
# second) with a margin of five times.
TAKEOVER_LIMIT = 5.0


def hung_nvda(ctx, folder):
    """An NVDA that hangs in a call holds only the speech worker, and only
    for the call's limit (a second): the game still answers keys, the call
    is cancelled and the voice speaks that very text and every one after,
    standard error says why, and Quit ends the game with status 0."""
    nvda = StandInNvda(ctx.args.nvda_standin, os.path.join(ctx.work, "nvda"), ctx.wine_env, mode="hang")
    try:
        voice_mark = len(ctx.voice.calls())
        game = start_speaking_through(ctx, folder, "Speech: NVDA")
        game.step("Down", "Shop")
        nvda.wait_for("cancelSpeech", "speakSsml -1 0 1 <speak>Shop</speak>")
        ctx.voice.wait_for("speak %d Shop" % INTERRUPTING, timeout=TAKEOVER_LIMIT, since=voice_mark)
        named_on_stderr(game, "Speech: Windows voice (NVDA stopped answering)")
        check(game.errors.count("Speech: Windows voice (NVDA stopped answering)") == 1,
              "standard error said more than once that NVDA stopped: %r" % game.errors)
        check_wire(nvda)
        game.step("Up", "Start Game")
        ctx.voice.wait_for("speak %d Start Game" % INTERRUPTING, since=voice_mark)
        check(game.quit() == 0, "the start with a hung NVDA did not end with status 0")
    finally:
        nvda.kill()


def windows_folder(ctx, variable):
    """A folder of the prefix's user as Wine's cmd names it, and its Linux
    path."""
    result = subprocess.run(["wine", "cmd", "/c", "echo", "%" + variable + "%"], env=ctx.wine_env,
                            capture_output=True, text=True, timeout=START_TIMEOUT)
    folder = result.stdout.strip()
    check(result.returncode == 0 and folder and "%" not in folder, "Wine has no %%%s%%: %r" % (variable, result))
    unix = subprocess.run(["winepath", "-u", folder], env=ctx.wine_env, capture_output=True, text=True,
                          timeout=START_TIMEOUT).stdout.strip()
    return folder, unix


def read_only_folder(ctx):
    """The game in a folder it cannot write keeps its records and sounds
    in %LOCALAPPDATA%\\Zelvane, says so once, plays and saves there."""
    local, local_unix = windows_folder(ctx, "LOCALAPPDATA")
    fallback = os.path.join(local_unix, "Zelvane")
    check(not os.path.exists(fallback), "%s was there before the game started" % fallback)
    folder = WineFolder(os.path.join(ctx.work, "Program Files", "Zelvane"), ctx.args)
    # The prefix's server opens every file its programs open; the next one
    # starts in the game's mount namespace and so sees the folder read-only.
    subprocess.run(["wineserver", "-k"], env=ctx.wine_env, capture_output=True)
    subprocess.run(["wineserver", "-w"], env=ctx.wine_env, capture_output=True, timeout=START_TIMEOUT)
    game = ctx.start(folder, before='d=$(dirname "$0") && mount --bind "$d" "$d" && '
                                    'mount -o remount,bind,ro "$d" && ')
    notice = "The game's folder cannot be written: records and sounds are kept in %s\\Zelvane." % local
    game.skip_to(MENU_ENTRY, timeout=START_TIMEOUT)
    game.expect(notice)
    game.find_window()
    ctx.voice.wait_for("speak %d %s" % (QUEUED, notice))
    sounds = sorted(os.listdir(os.path.join(fallback, "assets", "sounds")))
    check("fallback_tick.wav" in sounds, "the fallback tones were not written there: %r" % sounds)
    mark = len(game.hear())
    game.step("Down", "Shop")
    game.wait_sound(lambda frame, f, l, r: f == FIRST_TONE["tick"], "the tick", since=mark)
    game.step("Up", "Start Game")
    game.open_settings()
    game.step("Down", "Speech On")
    game.step("Down", "Speech Speed 100 percent")
    game.step("Right", "Speech Speed 110 percent")
    game.step("Escape", MENU_ENTRY)
    check(game.quit() == 0, "the start in a read-only folder did not end with status 0")
    with open(os.path.join(fallback, "settings.json"), encoding="utf-8") as f:
        settings = json.load(f)
    check(abs(settings["speech_rate"] - 1.1) < 1e-9, "settings.json in %s holds %r" % (fallback, settings))


def run(ctx):
    folder = ctx.folder()
    game = first_start(ctx, folder)
    game.open_settings()
    speech_speed(ctx, game)
    stereo_preview(game)
    game.step("Escape", MENU_ENTRY)
    check(game.quit() == 0, "the first start did not end with status 0")
    settings = folder.read_json("settings.json")
    check(settings["speech_rate"] == 1.0 and settings["stereo_width"] == 1.0,
          "settings.json in the program folder holds %r" % settings)
    sounds = sorted(os.listdir(folder.file("assets", "sounds")))
    check("fallback_target.wav" in sounds, "the fallback tones were not written: %r" % sounds)
    shop_visit(ctx, folder)
    nvda_walk(ctx, folder)
    jaws_walk(ctx, folder)
    old_nvda(ctx, folder)
    hung_nvda(ctx, folder)
    read_only_folder(ctx)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True, help="zelvane.exe")
    parser.add_argument("--dlls", required=True, help="the folder of the libraries' DLLs")
    parser.add_argument("--copy-dlls", required=True, help="scripts/windows/copy_dlls.sh")
    parser.add_argument("--standin", required=True, help="sapi_standin.dll")
    parser.add_argument("--nvda-standin", required=True, help="nvda_standin.exe")
    parser.add_argument("--jaws-standin", required=True, help="jaws_standin.dll")
    parser.add_argument("--jaws-window", required=True, help="jaws_window.exe")
    parser.add_argument("--font", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    holder = []

    def body():
        if os.geteuid() != 0:
            raise Skip("needs root: the game is started in private network and mount namespaces")
        holder.append(WineContext(args, work))
        run(holder[0])

    run_reported(body, holder)


if __name__ == "__main__":
    main()
