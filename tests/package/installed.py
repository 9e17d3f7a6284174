"""The package's game, /usr/games/zelvane, run from the package unpacked
with dpkg-deb -x into a folder of the test's own, with a fresh home folder
for each case, under a private Xvfb server, with the dummy audio driver, no
speech service and in a network namespace whose only device is a loopback
that is down:

- a first start runs the installed executable itself, asks before fetching
  anything and reaches no host (no download line comes before or after the
  question); Escape keeps the tones, the main menu follows, a run played
  lands in $HOME/.local/share/zelvane and nowhere else, and the manual
  page's FILES names everything then in that folder;
- a folder left by the old launcher ($XDG_DATA_HOME/zelvane, with its copy
  of the game and the player's records): the records are played on, the
  copy is never run, and the home folder gets nothing;
- a read-only home: one line on standard error, the folder spoken as
  unwritable after the main menu's entry, the game played and ended with
  status 0, nothing written;
- a game without any font ends at start-up with status 1 and its line.

python3 installed.py --deb <package> --work <folder>
"""

import argparse
import glob
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))

from lib.harness import (DIE_WITH_TEST, MAIN_INTRO, MENU_ENTRY, Display, Game,  # noqa: E402
                         Skip, check, run_reported)

QUESTION = ("Fetch the game's sounds and music from OpenGameArt.org? Enter fetches them. "
            "Escape keeps the simple tones.")
DECLINED = "The simple tones stay. The manual page says how to fetch the sounds later."

READ_ONLY_HOME = 'mount --bind -o ro "$HOME" "$HOME" && exec "$0"'
HIDE_FONTS = 'mount -t tmpfs -o size=64k none /usr/share/fonts && exec "$0"'


class Installed:
    """The unpacked game, in the shape the harness starts a game in."""

    def __init__(self, root):
        self.path = root
        self.executable = os.path.join(root, "usr", "games", "zelvane")


class Rig:
    """What the harness's Game needs: a work folder, a display and a speech
    address, here one where no service listens."""

    class NoSpeech:
        address = "unix_socket:/nonexistent/zelvane-test/speech.sock"

    def __init__(self, work, installed):
        self.work = work
        self.installed = installed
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
        game = Game(self, self.installed, audio_driver="dummy", command=command, extra_env=dict(HOME=home, **env))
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


def running_executable(game):
    """The file the process started by the test runs: the shell around it
    replaces itself by the game."""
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
    page = os.path.join(rig.installed.path, "usr", "share", "man", "man6", "zelvane.6.gz")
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



def no_download_line(game, what):
    fetched = [line for line in game.lines if "download" in line.lower() or "fetching" in line.lower()]
    check(fetched == [], "%s: the game tried to fetch something: %r" % (what, fetched))


def first_start(rig):
    home = rig.home("home-player")
    folder = player_folder(home)
    game = rig.start(home)
    line = game.next_line()
    check(line == QUESTION, "the first line is %r, not the question before fetching" % line)
    game.find_window()
    check(running_executable(game) == rig.installed.executable,
          "the game runs %r, not %s" % (running_executable(game), rig.installed.executable))
    game.press("Escape")
    game.expect(MAIN_INTRO)
    game.expect(MENU_ENTRY)
    game.expect(DECLINED)
    play_escaped_run(game)
    quit_with_escape(game, "the first start")
    no_download_line(game, "the first start")
    check(total_runs(folder) == 1, "the run did not land in the player's folder")
    with open(os.path.join(folder, "settings.json"), encoding="utf-8") as f:
        answer = json.load(f).get("asset_download")
    check(answer == "tones", "settings.json keeps the answer %r, not \"tones\"" % answer)
    check(len(os.listdir(os.path.join(folder, "assets", "sounds"))) == 6, "the six tones are not in the folder")
    check(not os.path.exists(os.path.join(folder, "assets", "cache")), "a cache folder without any fetch")
    check_manual_names(rig, folder)
    inside = os.path.relpath(folder, rig.work) + "/"
    stray = [f for f in files_under(rig.work) if not f.startswith((inside, "root/"))
             and (os.path.basename(f) in ("settings.json", "progress.json") or "/assets/" in "/" + f)]
    check(stray == [], "the game's files outside the player's folder: %r" % stray)

    # The answer is kept: the next start goes straight to the main menu.
    game = rig.start(home)
    line = game.next_line()
    check(line == MAIN_INTRO, "the second start begins with %r" % line)
    game.expect(MENU_ENTRY)
    game.find_window()
    quit_with_escape(game, "the second start")
    no_download_line(game, "the second start")


def old_launcher_folder(rig):
    """The folder as the old launcher left it, named by XDG_DATA_HOME: its
    copy of the game (here a script that would leave a mark), the records
    and the sounds."""
    home = rig.home("home-old")
    data = os.path.join(rig.work, "xdg-data")
    folder = os.path.join(data, "zelvane")
    os.makedirs(os.path.join(folder, "assets", "sounds"))
    mark = os.path.join(rig.work, "old-copy-ran")
    copy = os.path.join(folder, "zelvane")
    with open(copy, "w", encoding="utf-8") as f:
        f.write("#!/bin/sh\ntouch %s\n" % mark)
    os.chmod(copy, 0o755)
    with open(os.path.join(folder, "settings.json"), "w", encoding="utf-8") as f:
        json.dump({"master_volume": 0.5, "asset_download": "tones"}, f)
    with open(os.path.join(folder, "progress.json"), "w", encoding="utf-8") as f:
        json.dump({"coins": 40, "total_runs": 3}, f)
    game = rig.start(home, XDG_DATA_HOME=data)
    game.start_up()
    game.open_shop(40)
    game.press("Escape")
    game.expect(MENU_ENTRY)
    play_escaped_run(game)
    quit_with_escape(game, "the old launcher's folder")
    check(total_runs(folder) == 4, "the old records were not played on: %d runs" % total_runs(folder))
    check(not os.path.exists(mark), "the old launcher's copy of the game was run")
    check(os.listdir(home) == [], "with XDG_DATA_HOME set, the home folder got %r" % os.listdir(home))


def read_only_home(rig):
    home = rig.home("home-read-only")
    folder = player_folder(home)
    game = rig.start(home, command=READ_ONLY_HOME)
    game.start_up()
    notice = ("The folder %s cannot be written: the game plays with simple tones and saves nothing." % folder)
    game.expect(notice)
    play_escaped_run(game)
    quit_with_escape(game, "a read-only home")
    errors = game.wait_for_errors(1)
    check(errors and folder in errors[0], "standard error does not begin with the folder: %r" % errors)
    check(os.listdir(home) == [], "a read-only home got %r" % os.listdir(home))
    print("a read-only home: %s" % errors[0])


def failing_game(rig):
    """Without any font the game ends at start-up with status 1 and its own
    line."""
    home = rig.home("home-nofont")
    game = rig.start(home, command=HIDE_FONTS)
    status = game.wait_exit()
    check(status == 1, "a game that fails at start-up ended with status %r" % status)
    check(len(game.errors) == 1 and "font" in game.errors[0], "standard error: %r" % game.errors)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True, help="the package, or a glob matching exactly one")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    holder = []

    def body():
        if os.geteuid() != 0:
            raise Skip("needs root: the game runs in private network and mount namespaces")
        probe = subprocess.run(["unshare", "--net", "--mount", "--", "true"], capture_output=True, text=True)
        if probe.returncode != 0:
            raise Skip("cannot make private namespaces: " + probe.stderr.strip())
        debs = glob.glob(args.deb)
        check(len(debs) == 1, "expected one package matching %s, found %r" % (args.deb, debs))
        subprocess.run(["rm", "-rf", work], check=True)
        root = os.path.join(work, "root")
        os.makedirs(root)
        subprocess.run(DIE_WITH_TEST + ["dpkg-deb", "-x", debs[0], root], check=True)
        holder.append(Rig(work, Installed(root)))
        for case in (first_start, old_launcher_folder, read_only_home, failing_game):
            print("--- " + case.__name__)
            case(holder[0])

    run_reported(body, holder)


if __name__ == "__main__":
    main()
