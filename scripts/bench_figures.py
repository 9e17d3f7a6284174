#!/usr/bin/env python3
"""The benchmark figures of the built game beside those of the floor program.

Run through scripts/bench_figures.sh, which builds what this needs. Every
figure is measured in this one run, for the game and for the floor
(bench/floor.cpp: the same window, mixer, font and three text lines, and
nothing else), under a private Xvfb display with SDL's disk audio driver, so
the mixer's output is a file whose growth shows when a sound comes out.

Usage: bench_figures.py <build folder> [group ...]
The groups (all of them when none is named): starts (first starts and start
to first frame), quiet (CPU in the menu and in runs, peak memory), frames
(a run's frame CPU time), keys (key to sound in a menu, and key to first
sample in a menu and in a run).
"""
import os
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ENTRY_LINE = "Main Menu. Start Game."
RUN_START_LINE = "Game start. Listen."
RUN_END_PREFIX = "Game over."
GROUPS = ("starts", "quiet", "frames", "keys")
STARTS = 5            # starts of each program for the start-up median
CPU_SECONDS = 10.0    # each CPU figure is taken over this long
PAIRS = 4             # interleaved game-then-floor pairs of the quiet-machine figures
PAIR_SECONDS = 10.0   # each of those is taken over this long
PRESSES = 20          # key presses of each session of the latency figures
LATENCY_PAIRS = 2     # interleaved game-then-floor sessions of them
SILENCE = 64          # a sample beyond this (of 32767) counts as sound
ANSWER_KEYS = ("Left", "Up", "Right")  # the scripted player's keys, in turn
ANSWER_PERIOD = 0.5   # seconds between two of its keys
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
FLOOR_FONT = "/usr/share/fonts/opentype/unifont/unifont_jp.otf"  # the floor's own default

MUSIC_FILES = ["menu.ogg", "simple_loop.ogg", "battle_music_01-loop.ogg", "menumusicloop-zarid.ogg",
               "levelmusicloop-vodadu.ogg", "feel_good_island_loop.ogg", "heroic_pressure_-_short_-_ombrelin.ogg"]
# Sound files of a pack, named so that every needle of the sound table finds
# one: (name, frequency in Hz, seconds).
PACK_SOUNDS = [("click_001.ogg", 2400, 0.05), ("switch_002.ogg", 1800, 0.06), ("confirmation_001.ogg", 880, 0.25),
               ("maximize_003.ogg", 1320, 0.2), ("error_004.ogg", 180, 0.3), ("minimize_002.ogg", 330, 0.2),
               ("open_001.ogg", 660, 0.3), ("success_01.ogg", 990, 0.3), ("disable_01.ogg", 220, 0.2),
               ("pluck_001.ogg", 1500, 0.08), ("toggle_003.ogg", 1200, 0.08), ("glass_002.ogg", 2000, 0.3),
               ("question_001.ogg", 700, 0.25), ("scratch_004.ogg", 150, 0.3), ("glitch_001.ogg", 250, 0.25),
               ("bong_001.ogg", 440, 0.4)]
TICK_SOUND = "click_001.ogg"


def headless_environment():
    """The variables of scripts/headless_env.sh, read by sourcing it through
    bash in an empty environment (bash adds PWD, SHLVL and _ on its own)."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "headless_env.sh")
    listing = subprocess.run(["env", "-i", "bash", "--noprofile", "--norc", "-c", '. "$0" && exec env -0', script],
                             capture_output=True, check=True).stdout.decode()
    values = dict(item.split("=", 1) for item in listing.split("\0") if item)
    for name in ("PWD", "SHLVL", "_"):
        values.pop(name, None)
    return values


# The speech client's settings of every headless run: a socket where nothing
# listens, and no speech service started in its place.
SPEECH_ENV = {name: value for name, value in headless_environment().items() if name.startswith("SPEECHD_")}


def fail(message):
    print("bench_figures: " + message, file=sys.stderr)
    sys.exit(1)


class Display:
    """A private Xvfb display; the number is the first free one."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                fail("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.keys = None

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def focus(self):
        """Gives the program's window the keyboard (there is no window manager)."""
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Zelvane$", "windowfocus", "--sync"],
                       env=self.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10, check=False)

    def press(self, key):
        """Presses and releases a key at once: one xdotool reads commands from a pipe."""
        if self.keys is None:
            self.keys = subprocess.Popen(["xdotool", "-"], stdin=subprocess.PIPE, env=self.env(),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.keys.stdin.write(("key %s\n" % key).encode())
        self.keys.stdin.flush()

    def close(self):
        if self.keys is not None:
            self.keys.stdin.close()
            self.keys.wait()
        self.proc.terminate()
        self.proc.wait()


class Session:
    """One start of a program, its standard output lines timed as they come."""

    def __init__(self, argv, env, timeout=30.0):
        self.lines = []
        self.changed = threading.Condition()
        self.started = time.monotonic()
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.stderr = b""
        threading.Thread(target=self._read, daemon=True).start()
        self.error_reader = threading.Thread(target=self._read_errors, daemon=True)
        self.error_reader.start()
        self.menu_at = self.wait_line(ENTRY_LINE, timeout)

    def _read(self):
        for raw in self.proc.stdout:
            with self.changed:
                self.lines.append((time.monotonic(), raw.decode(errors="replace").rstrip("\n")))
                self.changed.notify_all()

    def _read_errors(self):
        self.stderr = self.proc.stderr.read()

    def wait_line(self, text, timeout, after=0):
        """The time the first line equal to text came, from line number after on."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for when, line in self.lines[after:]:
                    if line == text:
                        return when
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    fail("no line %r within %.0f s; lines: %r" % (text, timeout, [l for _, l in self.lines][-5:]))
                self.changed.wait(left)

    def count(self, text):
        with self.changed:
            return sum(1 for _, line in self.lines if line == text)

    def count_starting(self, prefix):
        with self.changed:
            return sum(1 for _, line in self.lines if line.startswith(prefix))

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime

    def peak_resident_kb(self):
        with open("/proc/%d/status" % self.proc.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        """SIGTERM, which SDL turns into a window close; both programs then end."""
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.error_reader.join(timeout=5)
        return self.stderr.decode(errors="replace")


def cpu_percent(session, seconds, during=None):
    """Percent of one core used over the given wall time."""
    used = session.cpu_seconds()
    began = time.monotonic()
    while time.monotonic() - began < seconds:
        if during:
            during()
        time.sleep(0.1)
    return 100.0 * (session.cpu_seconds() - used) / (time.monotonic() - began)


class SteadyPlayer:
    """The scripted player of a run. The game prints no line for a cue, so
    it cannot tell one; it presses the answer keys in turn at a steady rate,
    one each ANSWER_PERIOD, while a run is on (from the run's start line
    until its game-over line; keys in the main menu would move its cursor).
    A key with no cue live is ignored by the game; about one answer in three
    is right, so runs end and the run session's restart starts the next.
    For the floor, which has no run, always_on presses the same keys all
    along; each plays the floor's sound."""

    def __init__(self, display, session, always_on=False):
        self.display = display
        self.session = session
        self.always_on = always_on
        self.next_at = time.monotonic()
        self.presses = 0

    def in_run(self):
        return self.always_on or self.session.count(RUN_START_LINE) > self.session.count_starting(RUN_END_PREFIX)

    def __call__(self):
        now = time.monotonic()
        if now < self.next_at or not self.in_run():
            return
        self.display.press(ANSWER_KEYS[self.presses % len(ANSWER_KEYS)])
        self.presses += 1
        self.next_at = max(self.next_at + ANSWER_PERIOD, now)


def floor_text(floor, unit):
    return "-" if floor is None else "%10.1f %-3s" % (floor, unit)


def counter_value(text):
    """A Google Benchmark counter as printed: a number, perhaps with a k or
    M suffix."""
    scale = {"k": 1e3, "M": 1e6}.get(text[-1:], 1.0)
    return float(text[:-1] if scale != 1.0 else text) * scale


def p99(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(0.99 * (len(ordered) - 1) + 0.5))]


class Bench:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.work = tempfile.mkdtemp(prefix="zelvane-bench-")
        self.display = Display()
        self.results = []  # (figure, game, floor, unit)
        self.spreads = []  # (figure, the range of its pairs)
        self.game_dir = os.path.join(self.work, "game")
        os.makedirs(self.game_dir)
        self.game = os.path.join(self.game_dir, "zelvane")
        shutil.copy2(os.path.join(self.build, "zelvane"), self.game)
        self.floor = os.path.join(self.build, "bench", "floor")
        self.tick = os.path.join(self.game_dir, "assets", "sounds", TICK_SOUND)
        self.menu_music = os.path.join(self.game_dir, "assets", "music", MUSIC_FILES[0])

    def env(self, audio_file=os.devnull, video="x11"):
        env = self.display.env()
        env.update(SPEECH_ENV)
        env.update(SDL_VIDEODRIVER=video, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio_file)
        return env

    def game_session(self, audio_file=os.devnull):
        return Session([self.game], self.env(audio_file))

    def floor_session(self, audio_file=os.devnull, texts="menu", music=False):
        argv = [self.floor, self.tick, FLOOR_FONT, texts]
        if music:
            argv.append(self.menu_music)
        return Session(argv, self.env(audio_file))

    def record_pairs(self, figure, game, floor, unit):
        """A figure taken in interleaved pairs: medians, with the range of
        each side, and their ratio."""
        game_median, floor_median = statistics.median(game), statistics.median(floor)
        spread = "game %.1f-%.1f, floor %.1f-%.1f %s over %d pairs" % (min(game), max(game), min(floor), max(floor),
                                                                        unit, len(game))
        self.results.append((figure, game_median, floor_median, unit))
        self.spreads.append((figure, spread))
        print("  %-44s game %10.1f %-3s floor %10.1f %-3s (%s)" % (figure, game_median, unit, floor_median, unit,
                                                                    spread), flush=True)

    def record(self, figure, game, floor, unit):
        """A figure of one measurement each; floor None where the floor has
        nothing to set beside it."""
        self.results.append((figure, game, floor, unit))
        print("  %-44s game %10.1f %-3s floor %s" % (figure, game, unit, floor_text(floor, unit)), flush=True)

    def write_records(self, settings, progress=None):
        for name, text in (("settings.json", settings), ("progress.json", progress)):
            path = os.path.join(self.game_dir, name)
            if text is None:
                if os.path.exists(path):
                    os.remove(path)
            else:
                with open(path, "w") as out:
                    out.write(text)

    # ---- assets ---------------------------------------------------------

    def make_assets(self):
        """What a player has after a first start with a network: the pack's
        sound files beside the fallback tones, and the seven music loops."""
        sounds = os.path.join(self.game_dir, "assets", "sounds")
        music = os.path.join(self.game_dir, "assets", "music")
        os.makedirs(sounds, exist_ok=True)
        os.makedirs(music, exist_ok=True)
        for name, frequency, seconds in PACK_SOUNDS:
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", os.path.join(sounds, name), "synth", str(seconds),
                            "sine", str(frequency), "fade", "0", str(seconds), str(seconds / 3)], check=True)
        for index, name in enumerate(MUSIC_FILES):
            notes = ["C3", "E3", "G3", "A3", "D3", "F3", "B2"]
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", os.path.join(music, name), "synth", "60",
                            "pluck", notes[index], "pluck", notes[(index + 2) % 7], "vol", "0.5"], check=True)

    # ---- the figures ----------------------------------------------------

    def first_start_name_lookup_fails(self):
        """The real game's first start in a network namespace of its own with
        no interface up: every look-up of the asset host fails at once."""
        probe = subprocess.run(["unshare", "-n", "true"], stderr=subprocess.DEVNULL, check=False)
        if probe.returncode != 0:
            fail("unshare -n is not allowed here (it needs root); cannot take the first start without a network")
        session = Session(["unshare", "-n", self.game], self.env(), timeout=300)
        seconds = session.menu_at - session.started
        failures = [line for _, line in session.lines if "skipped" in line]
        session.stop()
        return seconds, failures

    def first_start_host_drops_packets(self):
        """The game through its download seam, pointed at a local listener
        that takes connections and never answers."""
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(64)
        folder = os.path.join(self.work, "silent")
        os.makedirs(folder)
        driver = os.path.join(folder, "offline_start")
        shutil.copy2(os.path.join(self.build, "bench", "offline_start"), driver)
        url = "https://127.0.0.1:%d" % listener.getsockname()[1]
        session = Session([driver, url], self.env(), timeout=600)
        seconds = session.menu_at - session.started
        failures = [line for _, line in session.lines if "skipped" in line]
        session.stop()
        listener.close()
        return seconds, failures

    def start_times(self):
        game, floor = [], []
        for _ in range(STARTS):
            for times, start in ((game, self.game_session), (floor, self.floor_session)):
                session = start()
                times.append(session.menu_at - session.started)
                session.stop()
        return statistics.median(game), statistics.median(floor)

    def run_session(self):
        """The game in a run left to itself: Easy, with an extra life and slow
        cues, so that it lasts beyond the measurement; and a call that starts
        the next run from the main menu at once should it end all the same."""
        self.write_records('{"difficulty": "Easy"}',
                           '{"consumables": {"extra_life": 99, "slow_cues": 99, "hazard_shield": 0}}')
        session = self.game_session()
        self.display.focus()
        self.display.press("Return")
        session.wait_line("Start Game selected", 10)
        menus = [session.count(ENTRY_LINE)]

        def restart_ended_run():
            if session.count(ENTRY_LINE) > menus[0]:
                menus[0] = session.count(ENTRY_LINE)
                self.display.press("Return")

        return session, restart_ended_run

    def quiet_pairs(self):
        """The quiet machine's figures, game then floor, PAIRS times over:
        CPU idling in the main menu with its music streaming (the floor
        streams the same loop), CPU during a run with no key pressed (the
        floor drawing a run's texts with the music), CPU during a run
        answered by the steady scripted player (the floor drawing the same
        and given the same keys), and peak memory."""
        idle = ([], [])
        run = ([], [])
        played = ([], [])
        memory = ([], [])
        runs_played = []
        for _ in range(PAIRS):
            self.write_records(None)
            for side, start in ((0, self.game_session), (1, lambda: self.floor_session(music=True))):
                session = start()
                time.sleep(1.0)
                idle[side].append(cpu_percent(session, PAIR_SECONDS))
                memory[side].append(session.peak_resident_kb() / 1024.0)
                session.stop()
            session, restart = self.run_session()
            time.sleep(1.0)
            run[0].append(cpu_percent(session, PAIR_SECONDS, restart))
            memory[0][-1] = max(memory[0][-1], session.peak_resident_kb() / 1024.0)
            session.stop()
            session = self.floor_session(texts="run", music=True)
            time.sleep(1.0)
            run[1].append(cpu_percent(session, PAIR_SECONDS))
            session.stop()
            session, restart = self.run_session()
            player = SteadyPlayer(self.display, session)
            time.sleep(1.0)
            played[0].append(cpu_percent(session, PAIR_SECONDS, lambda: (restart(), player())))
            memory[0][-1] = max(memory[0][-1], session.peak_resident_kb() / 1024.0)
            runs_played.append(session.count(RUN_START_LINE))
            session.stop()
            session = self.floor_session(texts="run", music=True)
            self.display.focus()
            player = SteadyPlayer(self.display, session, always_on=True)
            time.sleep(1.0)
            played[1].append(cpu_percent(session, PAIR_SECONDS, player))
            session.stop()
        self.write_records(None)
        return idle, run, played, memory, runs_played

    def frame_times(self):
        """The thread CPU time of a frame's work, median and p99: of a run's
        frames (run_frame_bench, frames back to back on a simulated clock)
        and of the floor drawing the same texts at 60 frames a second. CPU
        time, not wall time: a frame that the machine preempts costs no more
        work, and the two programs are paced differently."""
        bench = subprocess.run([os.path.join(self.build, "bench", "run_frame_bench"), "--benchmark_filter=^$"],
                               env=self.env(video="dummy"), capture_output=True, text=True, check=True)
        game = None
        for line in bench.stdout.splitlines():
            if line.startswith("frame CPU, whole:"):
                fields = line.split()
                game = (float(fields[fields.index("median") + 1]), float(fields[fields.index("p99") + 1]))
        if game is None:
            fail("run_frame_bench printed no frame figures:\n" + bench.stdout)
        session = Session([self.floor, self.tick, FLOOR_FONT, "run"], self.env(video="dummy"))
        time.sleep(6.0)
        report = session.stop()
        floor = None
        for line in report.splitlines():
            if line.startswith("frame CPU:"):
                fields = line.split()
                floor = (float(fields[fields.index("median") + 1]), float(fields[fields.index("p99") + 1]))
        if floor is None:
            fail("the floor printed no frame figures:\n" + report)
        return game, floor

    def first_sample_latencies(self):
        """From a key entering the event queue to the first sample of its
        answer in the mixer's output, measured inside the game's process
        (sound_latency_bench, headless as `make bench` runs it): in a menu,
        and for an answer key in a run. The floor has no such figure: its
        key to sound is measured from outside, below. Returns
        {benchmark: {counter: value}}."""
        bench = subprocess.run([os.path.join(self.build, "bench", "sound_latency_bench"),
                                "--benchmark_filter=^BM_(KeyPress|AnswerKey)ToFirstSample"],
                               env=dict(os.environ, **headless_environment()), capture_output=True, text=True,
                               check=True)
        figures = {}
        for line in bench.stdout.splitlines():
            name = line.split("/", 1)[0]
            if name in ("BM_KeyPressToFirstSample", "BM_AnswerKeyToFirstSample"):
                figures[name] = dict((key, counter_value(value)) for key, value in
                                     (item.split("=", 1) for item in line.split() if "=" in item))
        if len(figures) != 2 or any("median_ms" not in counters for counters in figures.values()):
            fail("sound_latency_bench printed no latency figures:\n" + bench.stdout + bench.stderr)
        return figures

    def latencies(self, start, name):
        """From a key press (Down and Up in turn) to the first sound sample
        of the tick in the mixer's output file, PRESSES times."""
        output = os.path.join(self.work, name + ".raw")
        session = start(output)
        time.sleep(1.0)  # the start sound, if any, dies away
        self.display.focus()
        found = []
        watch = OutputWatch(output)
        for press in range(PRESSES):
            watch.drain_silence()
            began = time.monotonic()
            self.display.press("Down" if press % 2 == 0 else "Up")
            heard = watch.wait_for_sound(began + 1.0)
            if heard is not None:
                found.append(1000.0 * (heard - began))
            time.sleep(0.15)
        watch.close()
        session.stop()
        if len(found) < PRESSES // 2:
            fail("%s: only %d of %d key presses were heard" % (name, len(found), PRESSES))
        return found

    def run(self, groups):
        print("Measuring in %s on display %s" % (self.work, self.display.name), flush=True)
        if "starts" in groups:
            lookup_seconds, lookup_lines = self.first_start_name_lookup_fails()
            print("  first start, no network: %.2f s (%d lines of skipped downloads, e.g. %r)" %
                  (lookup_seconds, len(lookup_lines), lookup_lines[0] if lookup_lines else ""), flush=True)
            silent_seconds, silent_lines = self.first_start_host_drops_packets()
            print("  first start, silent host: %.2f s (%d lines of skipped downloads)" %
                  (silent_seconds, len(silent_lines)), flush=True)
        self.make_assets()

        if "starts" in groups:
            game_start, floor_start = self.start_times()
            self.record("start to first frame, median of %d" % STARTS, 1000 * game_start, 1000 * floor_start, "ms")
        if "quiet" in groups:
            self.measure_quiet_machine()
        if "frames" in groups:
            (game_median, game_p99), (floor_median, floor_p99) = self.frame_times()
            self.record("frame CPU time of a run, median", game_median, floor_median, "us")
            self.record("frame CPU time of a run, p99", game_p99, floor_p99, "us")
        if "keys" in groups:
            self.measure_key_latencies()
        if "starts" in groups:
            self.record("first start, name look-up fails", 1000 * lookup_seconds, 1000 * floor_start, "ms")
            self.record("first start, host silently drops packets", 1000 * silent_seconds, 1000 * floor_start, "ms")
        self.print_table()

    def measure_quiet_machine(self):
        quiet_idle, quiet_run, quiet_played, quiet_memory, runs_played = self.quiet_pairs()
        self.record_pairs("CPU idling in the main menu, music on", quiet_idle[0], quiet_idle[1], "%")
        self.record_pairs("CPU during a run, no key, music on", quiet_run[0], quiet_run[1], "%")
        self.record_pairs("CPU during a run, scripted player, music on", quiet_played[0], quiet_played[1], "%")
        print("    (the scripted player pressed a key each %.1f s; runs started per pair: %s)" %
              (ANSWER_PERIOD, ", ".join(str(count) for count in runs_played)), flush=True)
        self.record_pairs("peak resident memory, menu and run", quiet_memory[0], quiet_memory[1], "MB")

    def measure_key_latencies(self):
        self.write_records('{"music_enabled": false}')
        game_latency, floor_latency = [], []
        for pair in range(LATENCY_PAIRS):
            game_latency += self.latencies(self.game_session, "game%d" % pair)
            floor_latency += self.latencies(self.floor_session, "floor%d" % pair)
        self.write_records(None)
        self.record("key press to sound in a menu, median", statistics.median(game_latency),
                    statistics.median(floor_latency), "ms")
        self.record("key press to sound in a menu, p99", p99(game_latency), p99(floor_latency), "ms")
        in_process = self.first_sample_latencies()
        menu, run = in_process["BM_KeyPressToFirstSample"], in_process["BM_AnswerKeyToFirstSample"]
        self.record("key to first sample in a menu, median", menu["median_ms"], None, "ms")
        self.record("answer key to first sample in a run, median", run["median_ms"], None, "ms")
        for figure, counters in (("key to first sample in a menu", menu),
                                 ("answer key to first sample in a run", run)):
            self.spreads.append((figure, "min %.1f, p90 %.1f, max %.1f ms (in-process, headless)" %
                                 (counters["min_ms"], counters["p90_ms"], counters["max_ms"])))
        print("    (in a run: %d answers measured, %d dropped because another sound came first)" %
              (run["answers"], run["dropped"]), flush=True)

    def print_table(self):
        print()
        print("%-46s %14s %14s %8s" % ("Figure", "game", "floor", "ratio"))
        for figure, game, floor, unit in self.results:
            ratio = "%.2f" % (game / floor) if floor else "-"
            print("%-46s %10.1f %-3s %14s %8s" % (figure, game, unit, floor_text(floor, unit), ratio))
        print("(The floor has no run: beside the game's run it draws a run's texts at 60 frames a second, given"
              " the scripted player's keys where the game has them. With music on it streams the menu's loop. Its"
              " first-start figures are its start to first frame. The first-sample figures are taken inside the"
              " game's process, where the floor has none.)")
        for figure, spread in self.spreads:
            print("%-46s %s" % (figure, spread))

    def close(self):
        self.display.close()
        shutil.rmtree(self.work, ignore_errors=True)


BUFFER_BYTES = 512 * 4          # one mixer buffer: 512 frames of two 16-bit samples
BUFFER_SECONDS = 512 / 44100.0


class OutputWatch:
    """Follows the mixer's output file. The disk driver writes one buffer
    each 512/44100 s, right after mixing it, but the C library lets the
    writes reach the file in blocks of several buffers; so the time a sample
    was mixed is told back from the time its block appeared, one buffer
    period for each buffer that follows it in the block."""

    def __init__(self, path):
        self.stream = open(path, "rb")
        self.stream.seek(0, os.SEEK_END)
        self.offset = self.stream.tell()
        self.pending = b""

    def close(self):
        self.stream.close()

    def _read(self):
        data = self.pending + self.stream.read()
        whole = len(data) - len(data) % 4
        self.pending = data[whole:]
        start = self.offset
        self.offset += whole
        return start, data[:whole]

    def drain_silence(self):
        """Reads what was written so far, waiting until its last buffer is
        silent, so that each press starts from silence."""
        deadline = time.monotonic() + 2.0
        while time.monotonic() < deadline:
            _, data = self._read()
            if data and first_audible(data[-BUFFER_BYTES:]) is None:
                return
            time.sleep(0.02)

    def wait_for_sound(self, deadline):
        """When the first audible sample was due at the mixer's output."""
        while time.monotonic() < deadline:
            start, data = self._read()
            seen = time.monotonic()
            index = first_audible(data) if data else None
            if index is not None:
                onset = start + 2 * index
                buffers_after = (self.offset - 1) // BUFFER_BYTES - onset // BUFFER_BYTES
                mixed = seen - buffers_after * BUFFER_SECONDS
                return mixed + (onset % BUFFER_BYTES) / 4 / 44100.0
            time.sleep(0.0005)
        return None


def first_audible(data):
    """The index of the first 16-bit sample beyond SILENCE, or None."""
    samples = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])
    for index, sample in enumerate(samples):
        if abs(sample) > SILENCE:
            return index
    return None


def main():
    groups = sys.argv[2:] or list(GROUPS)
    if len(sys.argv) < 2 or any(group not in GROUPS for group in groups):
        fail("usage: bench_figures.py <build folder> [%s ...]" % " | ".join(GROUPS))
    bench = Bench(sys.argv[1])
    try:
        bench.run(groups)
    finally:
        bench.close()


if __name__ == "__main__":
    main()
