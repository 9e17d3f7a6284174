"""The three ways out of the main menu end the game with status 0 and say
nothing more than they should: "Quit" chosen with Enter, Escape, and the
window closed by the window manager."""

from lib.harness import check, main


def quit_entry(game):
    game.step("Up", "Quit")
    game.step("Return", "Quit selected")


def escape(game):
    game.press("Escape")


def window_close(game):
    game.close_window()


WAYS_OUT = [("the Quit entry", quit_entry), ("Escape", escape), ("a window close", window_close)]


def run(ctx):
    folder = ctx.folder()
    for name, leave in WAYS_OUT:
        game = ctx.start(folder)
        game.start_up()
        leave(game)
        status = game.wait_exit()
        check(status == 0, "%s ended the game with status %r" % (name, status))
        check(game.lines[game.cursor:] == [], "%s was followed by %r" % (name, game.lines[game.cursor:]))
        check(game.game_errors() == [], "%s: standard error %r" % (name, game.game_errors()))


if __name__ == "__main__":
    main(run)
