"""SIGKILL while the game is saving, many times over. In each round the
game is started on the records the round before left, a settings change
or a purchase is repeated as fast as a player can press, and the game is
killed at a random moment inside a save: an inotify watch on the program
folder sees the save begin, and the kill follows that event, or one of
the next few, after a random pause of up to a millisecond.

After every kill both records must parse and hold either the state
before a change or the state after it, never a mixture or nothing:
Master Volume only ever toggles between two values, and every purchase
of an extra life moves exactly 30 coins into one charge, so coins plus 30
times the charges stays what it was at the start."""

import ctypes
import os
import random
import select
import signal
import struct
import subprocess
import time

from lib.harness import DEFAULT_PROGRESS, DEFAULT_SETTINGS, check, main, record

ROUNDS = 12
BURST = 40          # key presses offered per round; the kill comes long before the end
START_COINS = 3000
PRICE = 30

IN_MODIFY, IN_CLOSE_WRITE, IN_OPEN, IN_MOVED_TO, IN_CREATE = 0x2, 0x8, 0x20, 0x80, 0x100
EVENT_HEADER = struct.Struct("iIII")


class FolderWatch:
    """inotify on one folder, through libc, for the events of a file being
    written: opened, created, changed, closed after writing, renamed in."""

    def __init__(self, path):
        self._libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self._libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        check(self.fd >= 0, "inotify_init1 failed: errno %d" % ctypes.get_errno())
        mask = IN_MODIFY | IN_CLOSE_WRITE | IN_OPEN | IN_MOVED_TO | IN_CREATE
        check(self._libc.inotify_add_watch(self.fd, path.encode(), mask) >= 0, "inotify_add_watch failed")

    def wait_events(self, count, timeout):
        """Blocks until `count` events have come (returns True) or the time
        is up (returns False)."""
        seen = 0
        deadline = time.monotonic() + timeout
        while seen < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return False
            data = os.read(self.fd, 65536)
            offset = 0
            while offset < len(data):
                _, _, _, length = EVENT_HEADER.unpack_from(data, offset)
                offset += EVENT_HEADER.size + length
                seen += 1
        return True

    def close(self):
        os.close(self.fd)


def spin(seconds):
    """A pause finer than sleep() gives."""
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        pass


def check_settings(folder):
    settings = folder.read_json("settings.json")
    volume = settings.get("master_volume")
    check(volume in (0.8, 0.9), "master volume %r is neither the old nor the new value" % volume)
    check(record(settings, master_volume=0.8) == DEFAULT_SETTINGS, "settings.json holds %r" % settings)
    return volume


def check_progress(folder):
    progress = folder.read_json("progress.json")
    charges = progress["consumables"]["extra_life"]
    check(progress["coins"] + PRICE * charges == START_COINS,
          "coins %r and %r extra-life charges are no state the game was in" % (progress["coins"], charges))
    untouched = record(progress, coins=START_COINS,
                       consumables={"extra_life": 0, "slow_cues": 0, "hazard_shield": 0})
    check(untouched == record(DEFAULT_PROGRESS, coins=START_COINS), "progress.json holds %r" % progress)
    return progress["coins"], charges


def settings_round(game, folder):
    volume = check_settings(folder)
    game.open_settings()
    first = "Right" if volume == 0.8 else "Left"
    second = "Left" if first == "Right" else "Right"
    return [first, second] * (BURST // 2)


def shop_round(game, folder):
    coins, _ = check_progress(folder)
    game.open_shop(coins)
    return ["Return"] * BURST


def burst(game, keys):
    """Presses the keys as fast as a player can, in the background."""
    args = []
    for key in keys:
        args += ["keydown", key, "sleep", "0.02", "keyup", key, "sleep", "0.01"]
    env = dict(os.environ, DISPLAY=game.ctx.display.name)
    return subprocess.Popen(["xdotool"] + args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run(ctx):
    seed = int(time.time())
    print("random seed %d" % seed)
    chance = random.Random(seed)
    folder = ctx.folder()
    folder.write_json("settings.json", DEFAULT_SETTINGS)
    folder.write_json("progress.json", record(DEFAULT_PROGRESS, coins=START_COINS))
    kills_in_save = 0
    for number in range(ROUNDS):
        game = ctx.start(folder)
        game.start_up()
        keys = (settings_round if number % 2 == 0 else shop_round)(game, folder)
        watch = FolderWatch(folder.path)
        presser = burst(game, keys)
        try:
            # The first event is a save beginning; the kill lands on it or
            # on one of the next few, after up to a millisecond.
            if watch.wait_events(chance.randint(1, 6), timeout=5):
                spin(chance.uniform(0, 0.001))
                kills_in_save += 1
            game.kill(signal.SIGKILL)
        finally:
            presser.terminate()
            presser.wait()
            # A key the presser held when it was stopped stays down in the X
            # server, and the next press of it would count as a held key.
            game.release(*set(keys))
            watch.close()
        check(game.process.returncode == -signal.SIGKILL, "round %d: the game ended before the kill" % number)
        check_settings(folder)
        check_progress(folder)
    print("%d of %d kills followed a save beginning" % (kills_in_save, ROUNDS))
    check(kills_in_save >= ROUNDS // 2, "the game saved too seldom to be killed while saving")


if __name__ == "__main__":
    main(run)
