"""A player who pipes the transcript into a reader that stops early
(`zelvane | head -n 1`) still plays on: with speech off, every later line
goes to a pipe nobody reads, and the game neither dies of it nor stops;
Escape ends it with status 0."""

from lib.harness import check, main

# The game's own status, told on standard error by the shell around it,
# since the pipeline's status is the reader's.
PIPELINE = '{ "$0"; echo "game exit status $?" >&2; } | head -n 1'


def run(ctx):
    folder = ctx.folder()
    folder.write_json("settings.json", {"speech": False})
    game = ctx.start(folder, command=PIPELINE)
    first = game.next_line()
    check(first != "", "the reader got no first line")
    game.find_window()
    # Each press speaks a line into the dead pipe before Escape ends the game.
    game.press("Down")
    game.press("Down")
    game.press("Escape")
    game.wait_exit()
    statuses = [line for line in game.errors if line.startswith("game exit status")]
    check(statuses == ["game exit status 0"], "the game ended with %r; standard error %r" % (statuses, game.errors))
    check(game.lines == [first], "lines after the reader left: %r" % game.lines[1:])


if __name__ == "__main__":
    main(run)
