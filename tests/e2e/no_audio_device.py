"""No audio device: SDL is told to use an audio driver that does not
exist, as on a machine without sound hardware. The menus, the speech
lines and a run all still work, and the game ends with status 0."""

import os

from lib.harness import MENU_ENTRY, check, main


def run(ctx):
    folder = ctx.folder()
    game = ctx.start(folder, audio_driver="no_such_driver")
    game.start_up()
    game.step("Down", "Shop")
    game.step("Up", "Start Game")
    game.start_run()
    # An unanswered cue is missed about 2.75 s into the run; the run keeps
    # its time without any sound being played.
    game.expect("Miss. 2 lives.", timeout=8)
    game.step("Escape", "Paused. Returning to menu.", MENU_ENTRY)
    progress = folder.read_json("progress.json")
    check((progress["coins"], progress["total_runs"]) == (1, 1),
          "the run left with Escape was settled as %r" % progress)
    check(game.quit() == 0, "without an audio device the game did not end with status 0")
    check(not os.path.exists(game.audio_path), "an audio driver wrote a recording after all")
    print("standard error: %r" % game.game_errors())
    check(ctx.peer.connection_count() > 0, "the game never connected to the speech service")
    check(MENU_ENTRY in ctx.peer.spoken() and "Quit selected" in ctx.peer.spoken(),
          "without audio the menu was not spoken: %r" % ctx.peer.spoken())


if __name__ == "__main__":
    main(run)
