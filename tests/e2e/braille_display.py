"""A braille reader beside the game: brltty with its virtual driver and a
40-cell display of the test's own. The main menu walk shows each entry on
the display, in order; the instructions, far longer than 40 cells, are read
whole by panning with the display's forward key; in a run, while another
window has the keyboard focus, nothing of the game comes on the display,
and with the focus back it does again. A run left alone to its end: its
last miss stays on the display until the reader pans on, the end of the
run, wider than the display, is read whole by panning, and panning past
its end brings the main menu's entry. A run and a display both left alone
to the end: every window of the end of the run comes on the display in
turn, its coins figure too, and then the main menu's entry."""

import os
import subprocess

from lib.harness import DIE_WITH_TEST, MENU_ENTRIES, MENU_ENTRY, Failure, check, main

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


def other_window(ctx, game):
    """Starts another program's window and gives it the keyboard focus."""
    other = subprocess.Popen(DIE_WITH_TEST + ["xmessage", "-name", "other", "another program"],
                             env=dict(os.environ, DISPLAY=ctx.display.name),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        ids = game.xdotool("search", "--onlyvisible", "--name", "^other$").stdout.split()
        if ids:
            game.xdotool("windowfocus", "--sync", ids[0])
            return other
        game.xdotool("sleep", "0.05")
    other.kill()
    raise Failure("the other program's window never appeared")


def run_out_of_focus(ctx, game, display):
    """A run left alone: while another window has the focus, its misses are
    said but never shown; with the focus back, the display is the game's."""
    game.start_run()
    other = other_window(ctx, game)
    try:
        # brltty shows what the game wrote last until it is written again.
        mark = display.count()
        game.expect("Miss. 2 lives.", timeout=8)
        game.expect("Miss. 1 lives.", timeout=8)
        check(display.shown[mark:] == [], "without the focus the game still wrote %r" % display.shown[mark:])
        game.xdotool("windowfocus", "--sync", game.window)
        found = display.wait(lambda shown: shown.startswith(("Miss.", "Game over.", "Score ")), mark)
        check(found is not None, "with the focus back the display showed %r" % display.shown[mark:])
    finally:
        other.kill()
        other.wait()
    game.skip_to(MENU_ENTRY, timeout=15)


def game_over_by_panning(game, display):
    game.start_run()
    mark = display.count()
    game.skip_to("Miss. 0 lives.", timeout=30)
    over = game.lines[game.expect_match(lambda line: line.startswith("Game over."), "the end of the run")]
    check(len(over) > CELLS, "the end of the run fits the display, so nothing pans: %r" % over)
    last_miss = display.wait(lambda shown: shown == "Miss. 0 lives.", mark)
    check(last_miss is not None, "the last miss never came on the display: %r" % display.shown[mark:])
    display.press("FwinRt")
    windows, mark = read_by_panning(display, over, last_miss + 1)
    check(" ".join(windows) == over, "panning read the end of the run as %r" % windows)
    display.press("FwinRt")
    shows(display, MENU_ENTRY, mark, "panning past the end of the run")
    game.skip_to(MENU_ENTRY)


def game_over_without_panning(game, display):
    game.start_run()
    mark = display.count()
    game.skip_to("Miss. 0 lives.", timeout=30)
    over = game.lines[game.expect_match(lambda line: line.startswith("Game over."), "the end of the run")]
    game.skip_to(MENU_ENTRY)
    # Each window is held for its reading time (a tenth of a second a cell,
    # at least 1.5 s): about seven seconds from the last miss to the menu.
    first = display.wait(lambda shown: shown.startswith("Game over.") and over.startswith(shown), mark, timeout=30)
    check(first is not None, "the end of the run never came on the display: %r" % display.shown[mark:])
    rest = over[len(display.shown[first]):].strip()
    check(rest, "the end of the run fits the display, so nothing is left for a second window: %r" % over)
    last = display.wait(lambda shown: shown == rest, first + 1, timeout=30)
    check(last is not None, "without panning the end of the run's last window %r never came on the display: %r"
          % (rest, display.shown[mark:]))
    shows(display, MENU_ENTRY, last + 1, "after the end of the run")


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
    game.step("Escape", MENU_ENTRY)
    run_out_of_focus(ctx, game, rig.display)
    game_over_by_panning(game, rig.display)
    game_over_without_panning(game, rig.display)
    check(game.quit() == 0, "the game did not end with status 0")
    check(game.game_errors() == [], "the game wrote to standard error: %r" % game.game_errors())


if __name__ == "__main__":
    main(run)
