"""The installed package as a player starts it: /usr/games/zelvane run as
an unprivileged user under a private Xvfb server (dummy audio, no speech
service, no network), until the main menu is spoken on standard output;
Escape quits. The game must run from the player's own folder, which
belongs to the player. Run as root by .ci/package, after apt installed the
package.

python3 play_installed.py --user <name> --work <folder>
"""

import argparse
import os
import pwd
import shutil
import sys
import traceback

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))

from lib.harness import MENU_ENTRY, Display, Game, check  # noqa: E402

LAUNCHER = "/usr/games/zelvane"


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
    game = None
    try:
        check(os.geteuid() == 0, "needs root, to start the game as %s" % args.user)
        rig = Rig(work)
        as_player = 'exec setpriv --reuid=%d --regid=%d --init-groups "$0"' % (player.pw_uid, player.pw_gid)
        game = Game(rig, Installed(), audio_driver="dummy", command=as_player,
                    extra_env={"HOME": player.pw_dir, "USER": player.pw_name, "LOGNAME": player.pw_name})
        game.skip_to(MENU_ENTRY, timeout=60)
        folder = os.path.join(player.pw_dir, ".local", "share", "zelvane")
        copy = os.path.join(folder, "zelvane")
        check(os.readlink("/proc/%d/exe" % game.process.pid) == copy,
              "the game does not run from %s" % copy)
        check(os.stat(folder).st_uid == player.pw_uid and os.stat(copy).st_uid == player.pw_uid,
              "%s does not belong to %s" % (folder, args.user))
        game.find_window()
        game.press("Escape")
        status = game.wait_exit()
        check(status == 0, "Escape ended the game with status %r" % status)
        print("the main menu was spoken: %r; %s played from %s" % (MENU_ENTRY, args.user, folder))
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


if __name__ == "__main__":
    sys.exit(main())
