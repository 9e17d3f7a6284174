"""No speech service, or one that does not answer: the speech client's
address leads to no socket at all, to a socket file that nobody listens
on (a service that died and left its socket behind), to a service that
takes the connection and never answers, or to one that answers the
greeting and then hangs. In every case the game starts as fast as usual,
writes every line to standard output, walks the menu and ends with
status 0; it never starts a speech service of its own."""

import os
import socket
import time

from lib.harness import MENU_ENTRY, check, main

# A start without network and speech takes well under a second; this
# bound catches a start-up that waits for a speech service.
START_BOUND = 5.0


def speech_services():
    """Process ids of running speech-dispatcher processes."""
    pids = set()
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/comm" % entry) as f:
                    if f.read().strip().startswith("speech-dispatc"):
                        pids.add(int(entry))
            except OSError:
                pass
    return pids


def stale_socket(ctx):
    path = os.path.join(ctx.short_dir, "stale.sock")
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.bind(path)
    sock.close()  # the file stays; connecting to it is refused
    return "unix_socket:" + path, None


def missing_socket(ctx):
    return "unix_socket:" + os.path.join(ctx.short_dir, "missing", "speech.sock"), None


def silent_service(ctx):
    peer = ctx.speech_peer("silent.sock", "never_answer")
    return peer.address, peer


def hanging_service(ctx):
    peer = ctx.speech_peer("hanging.sock", "greeting_only")
    return peer.address, peer


# Each gives the address and, for a service that is there, its peer.
SERVICES = [("no socket", missing_socket), ("a socket nobody listens on", stale_socket),
            ("a service that never answers", silent_service),
            ("a service that hangs after the greeting", hanging_service)]


def run(ctx):
    folder = ctx.folder()
    before = speech_services()
    for name, service in SERVICES:
        address, peer = service(ctx)
        game = ctx.start(folder, extra_env={"SPEECHD_ADDRESS": address})
        game.start_up()
        check(time.monotonic() - game.started < START_BOUND,
              "with %s, the main menu took %.1f s" % (name, time.monotonic() - game.started))
        game.step("Down", "Shop")
        game.step("Up", "Start Game")
        game.step("Up", "Quit")
        game.step("Return", "Quit selected")
        check(game.wait_exit() == 0, "with %s the game did not end with status 0" % name)
        check(game.game_errors() == [], "with %s, standard error: %r" % (name, game.game_errors()))
        check(peer is None or peer.connection_count() > 0, "the game never reached %s" % name)
    check(speech_services() - before == set(), "a speech service was started")
    check(ctx.peer.connection_count() == 0, "the game reached the peer it was not pointed at")
    check(MENU_ENTRY in game.lines, "the menu was not announced")


if __name__ == "__main__":
    main(run)
