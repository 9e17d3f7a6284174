"""brltty goes away while the game runs (killed, as a crash would) and comes
back: the game goes on speaking and answering the keys, writes one line on
standard error, and shows its next text on the display once brltty is
back."""

from lib.harness import MENU_ENTRY, check, main


def run(ctx):
    rig = ctx.braille()
    game = ctx.start(ctx.folder(), extra_env=rig.env)
    game.start_up()
    display = rig.display
    check(display.wait(lambda shown: shown == MENU_ENTRY) is not None,
          "the main menu never came on the display: %r" % display.shown)
    rig.brltty.kill()
    game.step("Down", "Shop")
    game.step("Down", "Settings")
    errors = game.wait_for_errors(1)
    check(len(errors) == 1 and errors[0].startswith("Braille display lost"),
          "losing brltty wrote %r on standard error" % errors)
    check(ctx.peer.wait_spoken("Settings", 5), "without brltty the game stopped speaking: %r" % ctx.peer.spoken())

    rig.restart()
    mark = display.count()
    game.step("Down", "How to Play")
    check(display.wait(lambda shown: shown == "How to Play", mark) is not None,
          "after brltty came back the display showed %r" % display.shown[mark:])
    game.step("Up", "Settings")
    check(display.wait(lambda shown: shown == "Settings", mark) is not None,
          "after brltty came back the display showed %r" % display.shown[mark:])
    game.step("Up", "Shop")
    game.step("Up", "Start Game")
    check(game.quit() == 0, "the game did not end with status 0")
    check(len(game.game_errors()) == 1, "standard error holds more than the one line: %r" % game.game_errors())


if __name__ == "__main__":
    main(run)
