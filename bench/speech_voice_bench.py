#!/usr/bin/env python3
"""How long a menu entry takes to be heard: from the game's line on standard
output to the first sound of the voice, read from the audio of the speech
service's PulseAudio null sink (its monitor, recorded with parec), not from
the service's begin event, which the Open JTalk module sends before it has
made a sound. The Japanese entries through the Open JTalk module the game
ships, beside the English ones through espeak-ng, on the real
speech-dispatcher as the end-to-end tests start it (tests/e2e/lib).

Prints the median and the worst of each. Run by scripts/bench.sh:
speech_voice_bench.py --game <zelvane> --peer <e2e_ssip_peer> --work <folder>
Needs root and a network on its first run, for the voice; without them it
says why and measures nothing."""

import argparse
import array
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from lib.harness import DEFAULT_SETTINGS, DIE_WITH_TEST, Context, Skip, record  # noqa: E402
from lib.japanese_voice import MODULE, Unavailable as VoiceUnavailable, fetch_voice, module_configuration  # noqa: E402
from lib.speech_service import DETECTING_CONFIGURATION, SpeechService, Unavailable  # noqa: E402

RATE = 48000
SILENCE = 64          # a sample beyond this (of 32767) counts as sound
PRESSES = 8           # menu entries measured in each language
QUIET = 0.3           # silence before each press, so its sound is the entry's
SPEECH_TIMEOUT = 30.0
JA_INTRO = "ゼルベイン。メインメニュー。やじるしキーとエンターキーをつかってください。"
EN_INTRO = "Zelvane. Main menu. Use arrow keys and Enter."
JA_ENTRIES = ["ゲーム開始", "ショップ", "オプション", "あそびかた", "おわる"]
EN_ENTRIES = ["Start Game", "Shop", "Settings", "How to Play", "Quit"]


class SinkRecording:
    """The null sink's monitor, mono 16-bit at RATE, as parec delivers it.
    Each chunk is stamped as it arrives; the earliest arrival against the
    frames before it places frame 0 in time."""

    def __init__(self, service, path):
        self.samples = array.array("h")
        self.offset = None  # the time of frame 0
        self.lock = threading.Lock()
        self.process = subprocess.Popen(
            DIE_WITH_TEST + ["parec", "--device=silence.monitor", "--format=s16le", "--rate=%d" % RATE,
                             "--channels=1", "--latency-msec=5", "--raw"],
            env=service.env, stdout=subprocess.PIPE, stderr=open(path, "wb"))
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        partial = b""
        while True:
            chunk = os.read(self.process.stdout.fileno(), 4096)
            now = time.time()
            if not chunk:
                return
            data = partial + chunk
            usable = len(data) - len(data) % 2
            partial = data[usable:]
            with self.lock:
                self.samples.frombytes(data[:usable])
                start = now - len(self.samples) / RATE
                self.offset = start if self.offset is None else min(self.offset, start)

    def first_sound_after(self, at):
        """Seconds from `at` to the first sample beyond SILENCE, or None."""
        with self.lock:
            if self.offset is None:
                return None
            first = max(0, int((at - self.offset) * RATE))
            for i in range(first, len(self.samples)):
                if abs(self.samples[i]) > SILENCE:
                    return self.offset + i / RATE - at
        return None

    def quiet_since(self, seconds):
        with self.lock:
            tail = self.samples[-int(seconds * RATE):]
        return len(tail) == int(seconds * RATE) and max(map(abs, tail), default=0) <= SILENCE

    def close(self):
        self.process.terminate()
        self.process.wait()


def wait_quiet(recording, seconds):
    deadline = time.monotonic() + SPEECH_TIMEOUT
    while not recording.quiet_since(seconds):
        if time.monotonic() > deadline:
            raise RuntimeError("the sink never fell quiet")
        time.sleep(0.05)


def measure(ctx, service, recording, language, intro, entries):
    """The delays of PRESSES menu entries, walked Down and back Up, each
    after the one before has been heard to its end."""
    folder = ctx.folder("game-" + language)
    folder.write_json("settings.json", record(DEFAULT_SETTINGS, language=language))
    mark = service.log_size()
    game = ctx.start(folder, extra_env={"SPEECHD_ADDRESS": service.address})
    game.skip_to(intro)
    said = [intro, game.next_line()]
    game.find_window()
    position, step, delays = 0, 1, []
    while len(delays) < PRESSES:
        # A pause between two sentences is no end: the service tells when
        # the last text has ended.
        if service.wait_quiet(SPEECH_TIMEOUT, mark, said) is None:
            raise RuntimeError("the speech service never fell quiet")
        wait_quiet(recording, QUIET)
        if not 0 <= position + step < len(entries):
            step = -step
        position += step
        game.press("Down" if step > 0 else "Up")
        index = game.skip_to(entries[position])
        said = [entries[position]]
        deadline = time.monotonic() + SPEECH_TIMEOUT
        delay = None
        while delay is None and time.monotonic() < deadline:
            time.sleep(0.05)
            delay = recording.first_sound_after(game.line_times[index])
        if delay is None:
            raise RuntimeError("%r was never heard" % entries[position])
        delays.append(delay)
    game.kill()
    return delays


def report(name, delays):
    print("%-28s median %6.0f ms   worst %6.0f ms   (%d entries: %s)" % (
        name, 1000 * statistics.median(delays), 1000 * max(delays), len(delays),
        " ".join("%.0f" % (1000 * d) for d in delays)))


def run(ctx):
    try:
        voice = fetch_voice(os.path.join(os.path.dirname(ctx.work), "japanese-voice"))
    except VoiceUnavailable as reason:
        raise Skip("no Open JTalk voice: %s" % reason)
    try:
        service = SpeechService(os.path.join(ctx.short_dir, "speechd"), DIE_WITH_TEST, DETECTING_CONFIGURATION,
                                {MODULE + ".conf": module_configuration(voice)})
    except Unavailable as reason:
        raise Skip("cannot run speech-dispatcher here: %s" % reason)
    recording = None
    try:
        recording = SinkRecording(service, os.path.join(ctx.work, "parec.err"))
        japanese = measure(ctx, service, recording, "ja", JA_INTRO, JA_ENTRIES)
        english = measure(ctx, service, recording, "en", EN_INTRO, EN_ENTRIES)
        print("From the game's line to the voice's first sound on the sink:")
        report("Japanese, Open JTalk", japanese)
        report("English, espeak-ng", english)
    finally:
        if recording:
            recording.close()
        service.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--peer", required=True, help="the speech peer program, e2e_ssip_peer")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    ctx = None
    try:
        if os.geteuid() != 0:
            raise Skip("needs root: the game starts in private network and mount namespaces")
        ctx = Context(os.path.abspath(args.game), os.path.abspath(args.peer), os.path.abspath(args.work))
        run(ctx)
    except Skip as reason:
        print("not measured: %s" % reason)
    finally:
        if ctx:
            ctx.close()


if __name__ == "__main__":
    main()
