"""The package's launcher, /usr/games/zelvane, run from the package unpacked
with dpkg-deb -x into a folder of the test's own, with a fresh home folder
for each case, under a private Xvfb server, with the dummy audio driver, no
speech service and no network:

- a first start makes the player's folder, copies the game there, runs that
  copy (whose folder is where the game keeps everything) up to the main
  menu, and a run played lands in the records there and nowhere else; the
  FILES section of the package's manual page names everything then in
  the folder;
- a start with nothing changed leaves the copy alone; after the installed
  game changed (an upgrade), the copy is replaced and the records are kept
  and go on counting;
- two launchers started at once both reach the main menu, each running the
  copy that stays in place;
- a failing game's exit status comes back through the launcher;
- a read-only home, a read-only folder holding an old copy, a home where
  programs may not run and a full disk each give one line on standard
  error and status 1, start no game and leave no half-written file.

python3 launcher.py --deb <package> --work <folder>
"""

import argparse
import filecmp
import glob
import json
import os
import re
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))

from lib.harness import (DIE_WITH_TEST, MAIN_INTRO, MENU_ENTRY, STEP_TIMEOUT, Display, Game,  # noqa: E402
                         Skip, check, run_reported)

READ_ONLY_HOME = 'mount --bind -o ro "$HOME" "$HOME" && exec "$0"'
HIDE_FONTS = 'mount -t tmpfs -o size=64k none /usr/share/fonts && exec "$0"'


class Launcher:
    """The unpacked launcher, in the shape the harness starts a game in."""

    def __init__(self, root):
        self.path = root
        self.executable = os.path.join(root, "usr", "games", "zelvane")
        self.installed = os.path.join(root, "usr", "lib", "zelvane", "zelvane")


class Rig:
    """What the harness's Game needs: a work folder, a display and a speech
    address, here one where no service listens."""

    class NoSpeech:
        address = "unix_socket:/nonexistent/zelvane-test/speech.sock"

    def __init__(self, work, launcher):
        self.work = work
        self.launcher = launcher
        self.games = []
        self.peer = Rig.NoSpeech()
        self._number = 0
        self.display = Display()

    def next_number(self):
        self._number += 1
        return self._number

    def home(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path)
        return path

    def start(self, home, command=None, **env):
        game = Game(self, self.launcher, audio_driver="dummy", command=command, extra_env=dict(HOME=home, **env))
        return game

    def close(self):
        for game in self.games:
            game.kill()
        self.display.stop()


def player_folder(home):
    return os.path.join(home, ".local", "share", "zelvane")


def files_under(path):
    found = []
    for folder, _, names in os.walk(path):
        found += [os.path.relpath(os.path.join(folder, name), path) for name in names]
    return sorted(found)


def leftovers(folder):
    return glob.glob(os.path.join(folder, ".zelvane.*"))


def running_executable(game):
    """The file the process started by the test runs: the launcher replaces
    itself by the game, so this is the game's own executable."""
    return os.readlink("/proc/%d/exe" % game.process.pid)


def play_escaped_run(game):
    """From the main menu: a run left at once with Escape, which still
    counts, and back to the main menu."""
    game.start_run()
    game.press("Escape")
    game.skip_to(MENU_ENTRY)


def quit_with_escape(game, what):
    game.press("Escape")
    status = game.wait_exit()
    check(status == 0, "%s: the game ended with status %r; standard error %r" % (what, status, game.errors))


def total_runs(folder):
    with open(os.path.join(folder, "progress.json"), encoding="utf-8") as f:
        return json.load(f)["total_runs"]


def manual_files_entries(rig):
    page = os.path.join(rig.launcher.path, "usr", "share", "man", "man6", "zelvane.6.gz")
    result = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                            env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
    check(result.returncode == 0, "man cannot show the package's manual page: %s" % result.stderr)
    match = re.search(r"^FILES\n(.*?)(?=^\S)", result.stdout, re.M | re.S)
    check(match, "the manual page has no FILES section:\n%s" % result.stdout)
    # The entries of FILES, each alone on its line at the section's indent.
    return [line.strip() for line in match.group(1).splitlines() if re.fullmatch(r" {7}\S+", line)]


def check_manual_names(rig, folder):
    """Every file at the top of the player's folder and every folder in its
    assets/ is named in the manual page's FILES."""
    names = [name for name in os.listdir(folder) if not name.startswith(".") and name != "assets"]
    assets = os.path.join(folder, "assets")
    names += ["assets/%s/" % name for name in os.listdir(assets) if os.path.isdir(os.path.join(assets, name))]
    entries = manual_files_entries(rig)
    unnamed = [name for name in names if name not in entries]
    check(unnamed == [], "the manual page's FILES does not name %r of the player's folder" % unnamed)
    print("the manual page names all of the player's folder: %s" % ", ".join(sorted(names)))


def first_start_and_upgrade(rig):
    home = rig.home("home-player")
    folder = player_folder(home)
    copy = os.path.join(folder, "zelvane")

    game = rig.start(home)
    game.start_up()
    check(running_executable(game) == copy, "the launcher runs %r, not the player's copy %s"
          % (running_executable(game), copy))
    check(os.access(copy, os.X_OK) and filecmp.cmp(copy, rig.launcher.installed, shallow=False),
          "the player's copy is not an executable copy of the installed game")
    play_escaped_run(game)
    quit_with_escape(game, "the first start")
    check(total_runs(folder) == 1, "the run did not land in the player's folder")
    check(os.listdir(os.path.join(folder, "assets", "sounds")), "the game made no sounds in the player's folder")
    check_manual_names(rig, folder)
    inside = os.path.relpath(folder, rig.work) + "/"
    stray = [f for f in files_under(rig.work) if not f.startswith((inside, "root/"))
             and (os.path.basename(f) in ("settings.json", "progress.json") or "/assets/" in "/" + f)]
    check(stray == [], "the game's files outside the player's folder: %r" % stray)

    # Nothing changed: the copy stays as it is.
    inode = os.stat(copy).st_ino
    game = rig.start(home)
    game.start_up()
    quit_with_escape(game, "the second start")
    check(os.stat(copy).st_ino == inode, "a start with the same game replaced the player's copy")

    # An upgrade: the installed game differs. It is still a working game,
    # with bytes after its end that the loader ignores.
    with open(rig.launcher.installed, "ab") as f:
        f.write(b"\0a newer build\0")
    game = rig.start(home)
    game.start_up()
    check(os.stat(copy).st_ino != inode and filecmp.cmp(copy, rig.launcher.installed, shallow=False),
          "after an upgrade the player's copy is not the new installed game")
    check(running_executable(game) == copy, "after an upgrade the launcher runs %r" % running_executable(game))
    play_escaped_run(game)
    quit_with_escape(game, "the start after an upgrade")
    check(total_runs(folder) == 2, "after an upgrade the records were not kept: %d runs" % total_runs(folder))
    check(leftovers(folder) == [], "temporary files left in the player's folder: %r" % leftovers(folder))


def two_at_once(rig):
    home = rig.home("home-two")
    folder = player_folder(home)
    copy = os.path.join(folder, "zelvane")
    games = [rig.start(home), rig.start(home)]
    for game in games:
        game.skip_to(MAIN_INTRO, timeout=2 * STEP_TIMEOUT)
        game.expect(MENU_ENTRY)
    # Each game found its folder through its own executable, which must
    # still be the file in place, not one renamed over while it started.
    for game in games:
        check(running_executable(game) == copy, "a game started at the same time runs %r, not %s"
              % (running_executable(game), copy))
    for number, game in enumerate(games):
        window = game.xdotool("search", "--sync", "--onlyvisible", "--pid", game.process.pid).stdout.split()
        check(window, "no window of game %d" % number)
        game.window = int(window[0])
        game.xdotool("windowfocus", "--sync", game.window)
        quit_with_escape(game, "game %d of two started at once" % number)
    check(filecmp.cmp(copy, rig.launcher.installed, shallow=False), "two starts at once left a broken copy")
    check(leftovers(folder) == [], "temporary files left by two starts at once: %r" % leftovers(folder))


def failing_game(rig):
    """Without any font the game ends at start-up with status 1 and its own
    line; the launcher hands both on."""
    home = rig.home("home-nofont")
    game = rig.start(home, command=HIDE_FONTS)
    status = game.wait_exit()
    check(status == 1, "a game that fails at start-up came back through the launcher with status %r" % status)
    check(len(game.errors) == 1 and "font" in game.errors[0], "standard error: %r" % game.errors)
    check(os.path.isfile(os.path.join(player_folder(home), "zelvane")), "the launcher made no copy")


def check_launcher_failure(game, folder, what):
    status = game.wait_exit()
    check(status == 1, "%s: the launcher ended with status %r, not 1" % (what, status))
    check(len(game.errors) == 1 and game.errors[0].startswith("zelvane: ") and folder in game.errors[0],
          "%s: standard error should be one line naming %s, not %r" % (what, folder, game.errors))
    check(game.lines == [], "%s: the game started: %r" % (what, game.lines))
    print("%s: %s" % (what, game.errors[0]))


def launcher_failures(rig):
    home = rig.home("home-read-only")
    game = rig.start(home, command=READ_ONLY_HOME)
    check_launcher_failure(game, player_folder(home), "a read-only home")
    check(os.listdir(home) == [], "a read-only home got %r" % os.listdir(home))

    # XDG_DATA_HOME names where the folder is; here it holds a copy of an
    # older game and cannot be written to.
    home = rig.home("home-xdg")
    data = os.path.join(rig.work, "xdg-data")
    folder = os.path.join(data, "zelvane")
    os.makedirs(folder)
    old = b"an older game"
    with open(os.path.join(folder, "zelvane"), "wb") as f:
        f.write(old)
    read_only_data = 'mount --bind -o ro "$XDG_DATA_HOME" "$XDG_DATA_HOME" && exec "$0"'
    game = rig.start(home, command=read_only_data, XDG_DATA_HOME=data)
    check_launcher_failure(game, folder, "a read-only folder with an old copy")
    with open(os.path.join(folder, "zelvane"), "rb") as f:
        check(f.read() == old, "the old copy in a read-only folder changed")
    check(os.listdir(home) == [], "with XDG_DATA_HOME set, the home folder got %r" % os.listdir(home))

    # A home where programs may not run: the copy is made, but not started.
    home = rig.home("home-noexec")
    game = rig.start(home, command='mount -t tmpfs -o noexec none "$HOME" && exec "$0"')
    check_launcher_failure(game, player_folder(home), "a home mounted noexec")

    # A disk too small for the game: the copy fails part-way, and what it
    # wrote is gone. The small file system exists only in the launcher's
    # mount namespace, so the script lists the folder into a file.
    home = rig.home("home-full")
    listing = os.path.join(rig.work, "full-disk-listing")
    full_disk = ('mount -t tmpfs -o size=256k none "$HOME" && { "$0"; status=$?; '
                 'ls -A "$HOME/.local/share/zelvane" > %s; exit $status; }' % shlex.quote(listing))
    game = rig.start(home, command=full_disk)
    check_launcher_failure(game, player_folder(home), "a full disk")
    with open(listing, encoding="utf-8") as f:
        left = f.read().split()
    check(left == [], "a failed copy left %r in the player's folder" % left)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True, help="the package, or a glob matching exactly one")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    holder = []

    def body():
        if os.geteuid() != 0:
            raise Skip("needs root: the launcher runs in private network and mount namespaces")
        probe = subprocess.run(["unshare", "--net", "--mount", "--", "true"], capture_output=True, text=True)
        if probe.returncode != 0:
            raise Skip("cannot make private namespaces: " + probe.stderr.strip())
        debs = glob.glob(args.deb)
        check(len(debs) == 1, "expected one package matching %s, found %r" % (args.deb, debs))
        subprocess.run(["rm", "-rf", work], check=True)
        root = os.path.join(work, "root")
        os.makedirs(root)
        subprocess.run(DIE_WITH_TEST + ["dpkg-deb", "-x", debs[0], root], check=True)
        holder.append(Rig(work, Launcher(root)))
        for case in (first_start_and_upgrade, two_at_once, failing_game, launcher_failures):
            print("--- " + case.__name__)
            case(holder[0])

    run_reported(body, holder)


if __name__ == "__main__":
    main()
