"""The installed package as a player starts it: /usr/games/zelvane run as
an unprivileged user under a private Xvfb server (dummy audio, no speech
service, no network): the first start asks before fetching anything,
Escape keeps the tones, the main menu is spoken on standard output and
shown on a braille display (brltty's virtual driver with a stand-in display
of the tests' own, reached through BrlAPI; skipped, saying why, where
brltty has no virtual driver), and Escape quits. The game runs as /usr/games/zelvane itself and keeps the
player's files in the player's own folder, which belongs to the player.
Run as root by .ci/package and by the package's autopkgtest, after the
package was installed.

python3 play_installed.py --user <name> --work <folder>
"""

import argparse
import os
import pwd
import shutil
import sys
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))

from lib.braille import BrailleRig, BrailleUnavailable  # noqa: E402
from lib.harness import MAIN_INTRO, MENU_ENTRY, Display, Game, check  # noqa: E402

LAUNCHER = "/usr/games/zelvane"
QUESTION = ("Fetch the game's sounds and music from OpenGameArt.org? Enter fetches them. "
            "Escape keeps the simple tones.")


class Installed:
    path = "/usr/games"
    executable = LAUNCHER


class Rig:
    class NoSpeech:
        address = "unix_socket:/nonexistent/zelvane-ci/speech.sock"

    def __init__(self, work):
        self.work = work
        self.games = []
        self.peer = Rig.NoSpeech()
        self.display = Display()

    def next_number(self):
        return len(self.games) + 1


def braille_if_possible(folder):
    """brltty with a stand-in display, or None, said on standard output,
    where this system's brltty cannot drive one: the rest is played still."""
    try:
        return BrailleRig(folder, cells=40)
    except BrailleUnavailable as lack:
        print("SKIPPED the braille part: %s" % lack)
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    player = pwd.getpwnam(args.user)
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chmod(work, 0o755)
    rig = None
    braille = None
    game = None
    try:
        check(os.geteuid() == 0, "needs root, to start the game as %s" % args.user)
        rig = Rig(work)
        braille = braille_if_possible(os.path.join(work, "brltty"))
        as_player = 'exec setpriv --reuid=%d --regid=%d --init-groups "$0"' % (player.pw_uid, player.pw_gid)
        game = Game(rig, Installed(), audio_driver="dummy", command=as_player,
                    extra_env=dict(braille.env if braille else {}, HOME=player.pw_dir, USER=player.pw_name,
                                   LOGNAME=player.pw_name))
        line = game.next_line(timeout=60)
        check(line == QUESTION, "the first line is %r, not the question before fetching" % line)
        # The file itself, not its name: in a chroot testbed whose game runs
        # in a mount namespace of its own, the name reads as the host's.
        check(os.path.samefile("/proc/%d/exe" % game.process.pid, LAUNCHER),
              "the game does not run as %s but as %s" % (LAUNCHER, os.readlink("/proc/%d/exe" % game.process.pid)))
        game.find_window()
        game.press("Escape")
        game.expect(MAIN_INTRO)
        game.expect(MENU_ENTRY)
        if braille is not None:
            shown = braille.display.wait(lambda text: text == MENU_ENTRY)
            check(shown is not None, "the braille display never showed %r: %r" % (MENU_ENTRY, braille.display.shown))
        game.press("Escape")
        status = game.wait_exit()
        fetched = [line for line in game.lines if "download" in line.lower()]
        check(fetched == [], "the game tried to fetch something unasked: %r" % fetched)
        folder = os.path.join(player.pw_dir, ".local", "share", "zelvane")
        settings = os.path.join(folder, "settings.json")
        check(os.path.isfile(settings), "the answer was not kept in %s" % settings)
        check(os.stat(folder).st_uid == player.pw_uid and os.stat(settings).st_uid == player.pw_uid,
              "%s does not belong to %s" % (folder, args.user))
        check(status == 0, "Escape ended the game with status %r" % status)
        print("the main menu was spoken%s: %r; %s played from %s" % (
            " and brailled" if braille else "", MENU_ENTRY, args.user, folder))
        return 0
    except Exception:  # noqa: BLE001 - every failure ends the check with its trace
        traceback.print_exc()
        if game is not None:
            print("--- exit %r\nstdout: %r\nstderr: %r" % (game.process.poll(), game.lines, game.errors))
        return 1
    finally:
        if rig is not None:
            for started in rig.games:
                started.kill()
            rig.display.stop()
        if braille is not None:
            braille.close()


if __name__ == "__main__":
    sys.exit(main())
