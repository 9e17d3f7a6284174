"""No brltty at all, or only the socket a dead one left behind: the game
starts, walks the menu and ends as it does without a braille display, and
writes nothing on standard error."""

import os
import socket

from lib.braille import free_host
from lib.harness import check, main


def stale_brlapi_socket(ctx):
    """A BrlAPI host whose socket file is there but nobody listens on it."""
    host = free_host()
    path = os.path.join("/var/lib/BrlAPI", str(host))
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.bind(path)
    sock.close()
    return host, path


def play(ctx, name, host):
    game = ctx.start(ctx.folder(name), extra_env={"BRLAPI_HOST": ":%d" % host, "BRLAPI_AUTH": "none"})
    game.start_up()
    game.step("Down", "Shop")
    game.step("Up", "Start Game")
    check(game.quit() == 0, "%s: the game did not end with status 0" % name)
    check(game.game_errors() == [], "%s: the game wrote to standard error: %r" % (name, game.game_errors()))


def run(ctx):
    play(ctx, "no-brltty", free_host())
    host, path = stale_brlapi_socket(ctx)
    try:
        play(ctx, "stale-socket", host)
    finally:
        os.unlink(path)


if __name__ == "__main__":
    main(run)
