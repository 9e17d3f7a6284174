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
key interrupting the one before; the speech speed setting reaches the voice; the stereo preview
is heard left and then right; Quit saves the records in the folder; a
second start buys in the shop and saves progress.json.

Started by CTest as e2e_wine (tests/windows.cmake); it boots a Wine prefix
of its own."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from lib.harness import (DEFAULT_PROGRESS, MAIN_INTRO, MENU_ENTRY, STEP_TIMEOUT, Display, Failure, Game, Skip,  # noqa: E402
                         check, record, run_reported)
from lib.audio import FIRST_TONE  # noqa: E402
from lib.speech_peer import end_by_terminating  # noqa: E402

# A folder name in two scripts beyond the system's code page.
FOLDER_NAME = "Зелвейн ゼルヴェイン"
CLSID_SPVOICE = "{96749377-3391-11D2-9EE3-00C04F797396}"
# SPF_ASYNC | SPF_PURGEBEFORESPEAK: a text that cuts off the one before.
INTERRUPTING = 3
# SPF_ASYNC alone: a text that follows the one before.
QUEUED = 1
# Wine is slow to start a process the first time in a prefix.
START_TIMEOUT = 60.0


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(env, *args):
    return subprocess.run(["wine"] + list(args), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True, timeout=START_TIMEOUT)


class WineFolder:
    """A fresh program folder holding the game, the DLLs it loads and its
    font, as the ZIP file lays them out."""

    def __init__(self, path, args):
        self.path = path
        if os.path.exists(path):
            shutil.rmtree(path)
        os.makedirs(os.path.join(path, "fonts"))
        self.executable = os.path.join(path, "zelvane.exe")
        shutil.copy2(args.game, self.executable)
        shutil.copy2(args.font, os.path.join(path, "fonts", "unifont_jp.otf"))
        subprocess.run(["bash", args.copy_dlls, self.executable, path, args.dlls], check=True)

    def file(self, *parts):
        return os.path.join(self.path, *parts)

    def write_json(self, name, document):
        import json
        with open(self.file(name), "w", encoding="utf-8") as f:
            json.dump(document, f, indent=2, ensure_ascii=False)

    def read_json(self, name):
        import json
        with open(self.file(name), encoding="utf-8") as f:
            return json.load(f)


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


class StandInVoice:
    """The stand-in voice's DLL, copied into the work folder and registered
    for CLSID_SpVoice in the Wine prefix; its log lies beside it."""

    def __init__(self, dll, folder, env):
        os.makedirs(folder, exist_ok=True)
        self.dll = os.path.join(folder, "sapi_standin.dll")
        shutil.copy2(dll, self.dll)
        self.log = os.path.join(folder, "sapi_standin.log")
        key = "HKLM\\Software\\Classes\\CLSID\\%s\\InprocServer32" % CLSID_SPVOICE
        for extra in (["/ve", "/d", wine_path(self.dll)], ["/v", "ThreadingModel", "/d", "Both"]):
            result = wine(env, "reg", "add", key, *extra, "/f")
            check(result.returncode == 0, "registering the stand-in voice failed: %s" % result.stderr)

    def calls(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def wait_for(self, line, timeout=STEP_TIMEOUT):
        deadline = time.monotonic() + timeout
        while line not in self.calls():
            if time.monotonic() > deadline:
                raise Failure("the voice never got %r; it got %r" % (line, self.calls()[-12:]))
            time.sleep(0.05)

    def spoken(self):
        return [call for call in self.calls() if call.startswith("speak ")]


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

    def start(self, folder):
        env = {name: self.wine_env[name]
               for name in ("WINEPREFIX", "WINEARCH", "WINEDEBUG", "WINEDLLOVERRIDES", "PULSE_SERVER")}
        game = WineGame(self, folder, audio_driver="wasapi", command='exec wine "$0"', extra_env=env)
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


def first_start(ctx, folder):
    game = ctx.start(folder)
    game.skip_to("Zelvane. Main menu. Use arrow keys and Enter.", timeout=START_TIMEOUT)
    game.expect(MENU_ENTRY)
    game.find_window()
    voice = ctx.voice
    voice.wait_for("speak %d %s" % (QUEUED, MENU_ENTRY))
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
    """Right on Stereo Width at 100 percent plays the target sound hard
    left, then hard right: the recording from Wine's sound output hears it
    on those sides."""
    game.step("Down", "Language English (en)")
    game.step("Down", "Difficulty Normal")
    game.step("Down", "Hard World Off")
    game.step("Down", "Stereo Width 100 percent")
    mark = len(game.hear())
    game.step("Right", "Stereo Width 100 percent")
    target = FIRST_TONE["target"]
    left = game.wait_sound(lambda frame, f, l, r: f == target and r < 0.05 * l, "the preview on the left",
                           since=mark)
    game.wait_sound(lambda frame, f, l, r: f == target and l < 0.05 * r, "the echo on the right", since=left + 1)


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True, help="zelvane.exe")
    parser.add_argument("--dlls", required=True, help="the folder of the libraries' DLLs")
    parser.add_argument("--copy-dlls", required=True, help="scripts/windows/copy_dlls.sh")
    parser.add_argument("--standin", required=True, help="sapi_standin.dll")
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
