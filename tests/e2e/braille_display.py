"""A braille reader beside the game: brltty with its virtual driver and a
40-cell display of the test's own. The main menu walk shows each entry on
the display, in order; the instructions, far longer than 40 cells, are read
whole by panning with the display's forward key; while another window has
the keyboard focus the display is brltty's again, and it comes back to the
game with the focus."""

import os
import subprocess

from lib.harness import DIE_WITH_TEST, MENU_ENTRIES, MENU_ENTRY, check, main

HOW_TO_PLAY = ("Listen for the cue position. Press Left for sounds on the left, Up for center, Right for right. "
               "Bright pings are signals. Catch them. Low buzzes are hazards. Press the opposite side to dodge. "
               "Survive as long as you can. Earn coins after each run and spend them in the shop. "
               "Hard World makes time run fast and cues demand super quick arrows.")
CELLS = 40


def shows(display, text, since, what):
    """Waits for `text` on the display from index `since` on; returns the
    index after it."""
    found = display.wait(lambda shown: shown == text, since)
    check(found is not None, "%s: %r never came on the display; it showed %r" % (what, text, display.shown[since:]))
    return found + 1


def menu_walk(game, display):
    mark = shows(display, MENU_ENTRY, 0, "the main menu")
    for name in MENU_ENTRIES[1:]:
        game.step("Down", name)
        mark = shows(display, name, mark, "walking Down")
    return mark


def read_by_panning(display, text, mark):
    """Reads `text` from its first window on, pressing the forward key for
    each next one; returns the windows read and the index after the last."""
    first = display.wait(lambda shown: shown and text.startswith(shown), mark)
    check(first is not None, "the instructions never came on the display: %r" % display.shown[mark:])
    windows = [display.shown[first]]
    mark = first + 1
    while len(" ".join(windows)) < len(text) and len(windows) < 2 * len(text) // CELLS:
        display.press("FwinRt")
        found = display.wait(lambda shown: shown != windows[-1], mark)
        check(found is not None, "the forward key after %r showed nothing new" % windows)
        windows.append(display.shown[found])
        mark = found + 1
    return windows, mark


def focus_elsewhere_and_back(ctx, game, display, last, mark):
    other = subprocess.Popen(DIE_WITH_TEST + ["xmessage", "-name", "other", "another program"],
                             env=dict(os.environ, DISPLAY=ctx.display.name),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        found = None
        for _ in range(100):
            ids = game.xdotool("search", "--onlyvisible", "--name", "^other$").stdout.split()
            if ids:
                game.xdotool("windowfocus", "--sync", ids[0])
                found = display.wait(lambda shown: shown != last, mark, timeout=5)
                break
            game.xdotool("sleep", "0.05")
        check(found is not None, "with another window focused the display still shows the game's %r" % last)
        game.xdotool("windowfocus", "--sync", game.window)
        shows(display, last, found + 1, "the focus back on the game")
    finally:
        other.kill()
        other.wait()


def run(ctx):
    rig = ctx.braille(cells=CELLS)
    game = ctx.start(ctx.folder(), extra_env=rig.env)
    game.start_up()
    mark = menu_walk(game, rig.display)
    game.step("Up", "How to Play")
    game.step("Return", "How to Play selected", HOW_TO_PLAY)
    windows, mark = read_by_panning(rig.display, HOW_TO_PLAY, mark)
    check(" ".join(windows) == HOW_TO_PLAY, "panning read %r" % windows)
    check(all(len(w) <= CELLS for w in windows), "a window is wider than the display: %r" % windows)
    focus_elsewhere_and_back(ctx, game, rig.display, windows[-1], mark)
    game.step("Escape", MENU_ENTRY)
    check(game.quit() == 0, "the game did not end with status 0")
    check(game.game_errors() == [], "the game wrote to standard error: %r" % game.game_errors())


if __name__ == "__main__":
    main(run)
