"""No font file anywhere: the game cannot draw its screen, so it ends at
start-up with one clear line on standard error and status 1, having said
and written nothing. The system's font folders are hidden for the game
alone by an empty file system mounted over them in its private mount
namespace; the program folder holds no fonts/ folder."""

from lib.harness import check, main

HIDE_FONTS = 'mount -t tmpfs -o size=64k none /usr/share/fonts && exec "$0"'


def run(ctx):
    folder = ctx.folder()
    game = ctx.start(folder, command=HIDE_FONTS)
    status = game.wait_exit()
    errors = game.game_errors()
    check(status == 1, "without a font the game ended with status %r" % status)
    check(len(errors) == 1 and "font" in errors[0].lower(),
          "standard error should hold one line about the font, not %r" % errors)
    check(game.lines == [], "standard output without a font: %r" % game.lines)
    check(folder.snapshot() == {}, "files written without a font: %r" % sorted(folder.snapshot()))


if __name__ == "__main__":
    main(run)
