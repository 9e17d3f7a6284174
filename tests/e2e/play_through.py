"""A whole session as a player meets it, with 30 coins saved from earlier
runs: the settings (the language changed and changed back, the stereo
width previewed left and then right), the shop (the audio theme bought),
a run left unanswered until the game is over, the instructions, and Quit. Standard output,
the recording, the speech peer and both records are checked on the way."""

import re

from lib.harness import (DEFAULT_PROGRESS, DEFAULT_SETTINGS, MENU_ENTRY, check, main, record)
from lib import walks
from lib.audio import FIRST_TONE, RATE

PROGRESS = record(DEFAULT_PROGRESS, coins=30)
ARMENIAN = "Հայերեն"

# The stereo preview's echo comes 140 ms after the left sound; the frame
# loop, the mixer's 512-frame buffer and the 10 ms measuring step add a
# little on either side, and a busy machine can stretch or squeeze the
# recording's time against the timer's.
ECHO_EARLIEST = 0.08
ECHO_LATEST = 0.30


def language_there_and_back(game, folder):
    game.step("Down", "Speech On")
    game.step("Down", "Speech Speed 100 percent")
    game.step("Down", "Language English (en)")
    game.press("Right")
    confirmation = game.next_line()
    check(confirmation.startswith(ARMENIAN + ". ") and confirmation.endswith("."),
          "switching to Armenian was confirmed with %r" % confirmation)
    label = game.next_line()
    check(label.endswith(" %s (hy)" % ARMENIAN), "the Armenian language label is %r" % label)
    check(folder.read_json("settings.json")["language"] == "hy", "the Armenian language was not saved")
    game.step("Left", "English. Language.", "Language English (en)")
    check(folder.read_json("settings.json")["language"] == "en", "English was not saved back")


def stereo_preview(game):
    """The preview's echo comes 140 ms after it, with no other target sound
    between them."""
    left, right = walks.stereo_preview(game)
    target = FIRST_TONE["target"]
    gap = (game.onsets[right][0] - game.onsets[left][0]) / RATE
    check(ECHO_EARLIEST <= gap <= ECHO_LATEST, "the echo followed the preview after %.3f s" % gap)
    between = [o for o in game.onsets[left + 1:right] if o[1] == target]
    check(between == [], "other target sounds between the preview and its echo: %r" % between)


def settings_visit(game, folder):
    game.open_settings()
    language_there_and_back(game, folder)
    stereo_preview(game)
    game.step("Escape", MENU_ENTRY)
    check(folder.read_json("settings.json") == DEFAULT_SETTINGS,
          "after the language went back the settings are %r" % folder.read_json("settings.json"))


def shop_visit(game, folder):
    game.open_shop(30)
    game.step("Up", "Back")
    game.step("Up", "Audio Theme. Price 25 coins. Coins 30.")
    game.step("Return", "Bought Audio Theme. Coins 5.")
    progress = folder.read_json("progress.json")
    check(progress["coins"] == 5 and progress["owned"]["audio_theme"] is True,
          "after buying the audio theme progress.json holds %r" % progress)
    check(folder.read_json("settings.json")["audio_theme"] == "alternate", "the alternate theme was not saved")
    game.step("Escape", MENU_ENTRY)


def unanswered_run(game, folder, coins_before):
    game.start_run()
    # Each unanswered cue costs a life about 2.1 s after the one before.
    for lives in (2, 1, 0):
        game.expect("Miss. %d lives." % lives, timeout=8)
    game.expect("Game over. Final score 0. Coins earned 1.")
    check(game.next_line() == MENU_ENTRY, "the game over was not followed by the main menu")
    progress = folder.read_json("progress.json")
    check((progress["coins"], progress["total_runs"], progress["high_score"]) == (coins_before + 1, 1, 0),
          "the settled run left %r" % progress)


HOW_TO_PLAY = ("Listen for the cue position. Press Left for sounds on the left, Up for center, Right for right. "
               "Bright pings are signals. Catch them. Low buzzes are hazards. Press the opposite side to dodge. "
               "Survive as long as you can. Earn coins after each run and spend them in the shop. "
               "Hard World makes time run fast and cues demand super quick arrows.")


def how_to_play_visit(game):
    game.choose("How to Play", HOW_TO_PLAY)
    game.press("Down")  # arrows do nothing here, and the instructions are not repeated
    game.step("Return", MENU_ENTRY)


def run(ctx):
    folder = ctx.folder()
    folder.write_json("progress.json", PROGRESS)
    game = ctx.start(folder)
    game.start_up()
    settings_visit(game, folder)
    shop_visit(game, folder)
    unanswered_run(game, folder, 5)
    how_to_play_visit(game)
    check(game.quit() == 0, "Quit did not end the game with status 0")
    check(not any(re.match(r"New high score", line) for line in game.lines), "a score of 0 was a new record")

    check(ctx.peer.connection_count() > 0, "the game never connected to the speech service")
    said = [line for line in game.lines if not re.match(r"(Asset|Music) download skipped", line)]
    check(ctx.peer.spoken() == said, "the speech peer received %r\nstandard output said %r"
          % (ctx.peer.spoken(), said))


if __name__ == "__main__":
    main(run)
