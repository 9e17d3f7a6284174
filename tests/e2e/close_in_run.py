"""A window close in the middle of a run: the game ends with status 0 at
once, says nothing more, and settles nothing. The extra-life charge that
the run used at its start stays used, as it was written then."""

from lib.harness import DEFAULT_PROGRESS, check, main, record
from lib.audio import FIRST_TONE

PROGRESS = record(DEFAULT_PROGRESS, coins=7, high_score=40, total_runs=2,
                  consumables={"extra_life": 1, "slow_cues": 0, "hazard_shield": 0})


def run(ctx):
    folder = ctx.folder()
    folder.write_json("progress.json", PROGRESS)
    game = ctx.start(folder)
    game.start_up()
    game.start_run()
    cue_tones = (FIRST_TONE["target"], FIRST_TONE["hazard"])
    game.wait_sound(lambda frame, f, l, r: f in cue_tones, "the first cue")
    game.close_window()
    check(game.wait_exit() == 0, "a window close in a run did not end the game with status 0")
    check(game.lines[game.cursor:] == [], "after the window close came %r" % game.lines[game.cursor:])
    progress = folder.read_json("progress.json")
    expected = record(PROGRESS, consumables={"extra_life": 0, "slow_cues": 0, "hazard_shield": 0})
    check(progress == expected, "after a window close in a run progress.json holds %r" % progress)


if __name__ == "__main__":
    main(run)
