"""The speech service goes away while the game runs, as when it crashes or
is restarted under the player: the game goes on writing every line,
answers the keyboard as before and ends with status 0."""

from lib.harness import MENU_ENTRY, check, main


def run(ctx):
    folder = ctx.folder()
    game = ctx.start(folder)
    game.start_up()
    check(ctx.peer.connection_count() > 0, "the game never connected to the speech service")
    check(ctx.peer.wait_spoken(MENU_ENTRY, 5), "the menu was not spoken: %r" % ctx.peer.spoken())
    ctx.peer.die()
    game.step("Down", "Shop")
    game.step("Down", "Settings")
    game.step("Up", "Shop")
    game.step("Up", "Start Game")
    check(game.quit() == 0, "after losing its speech service the game did not end with status 0")


if __name__ == "__main__":
    main(run)
