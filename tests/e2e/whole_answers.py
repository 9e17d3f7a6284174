"""The game alone on the real speech-dispatcher: every line of one key's
answer is heard whole, and keys pressed as a run ends never reach the main
menu. The service's own log tells which texts ended at their own end.

- "Settings selected" and the settings' introduction after it are both
  heard whole.
- The language confirmation and the row label after it ("English.
  Language." then "Language English (en)") are both heard whole.
- "Paused. Returning to menu." and the main menu's entry after it are both
  heard whole.
- Up pressed as soon as the last life is lost (about 0.1 s after; the game
  holds such keys for 0.5 s) leaves the main menu's cursor on "Start Game":
  the next Down says "Shop", and "Game over. Final score 0. Coins earned
  1." is heard whole before the main menu's entry."""

import os
import time

from lib.harness import (DEFAULT_SETTINGS, DIE_WITH_TEST, GAME_START, MENU_ENTRY, SETTINGS_INTRO, check, main,
                         record, Skip)
from lib.speech_service import SpeechService, Unavailable

# Long enough for every text to be spoken to its end on a busy machine;
# each takes one to four seconds.
SPEECH_TIMEOUT = 40.0
# A run without answers loses its three lives in about eight seconds.
RUN_TIMEOUT = 30.0
# The game holds the keys of a run's last moment for this long after the
# last life is lost; the test's key comes five times sooner.
LAST_KEYS_HELD = 0.5
KEY_AFTER_LAST_LIFE = LAST_KEYS_HELD / 5
GAME_OVER = "Game over. Final score 0. Coins earned 1."
LAST_MISS = "Miss. 0 lives."


def heard_whole(service, mark, texts, what):
    """Waits until each text has come and ended; checks that each ended at
    its own end and began after the one before ended."""
    def done(found):
        return all(any(u.text == t and u.ended is not None for u in found) for t in texts)
    found = service.wait(done, SPEECH_TIMEOUT, mark)
    check(found is not None, "%s: not every text of %r was spoken to its end: %s"
          % (what, texts, [u.describe() for u in service.utterances(mark)]))
    said = [[u for u in found if u.text == text][-1] for text in texts]
    print("%s:\n  %s" % (what, "\n  ".join(u.describe() for u in said)))
    for before, after in zip(said, said[1:]):
        check(after.started >= before.ended, "%s: %r began before %r ended" % (what, after.text, before.text))
    for u in said:
        check(u.whole, "%s: %s" % (what, u.describe()))


def selection_then_introduction(game, service):
    for name in ("Shop", "Settings"):
        game.step("Down", name)
    mark = service.log_size()
    game.step("Return", "Settings selected", SETTINGS_INTRO)
    heard_whole(service, mark, ["Settings selected", SETTINGS_INTRO], "a screen opened")


def confirmation_then_label(game, service):
    for label in ("Speech On", "Speech Speed 100 percent", "Language English (en)"):
        game.step("Down", label)
    game.press("Right")
    game.next_line()  # the confirmation in Armenian
    game.next_line()  # the row in Armenian
    mark = service.log_size()
    game.step("Left", "English. Language.", "Language English (en)")
    heard_whole(service, mark, ["English. Language.", "Language English (en)"], "the language changed")
    game.step("Escape", MENU_ENTRY)


def pause_then_menu(game, service):
    game.step("Return", "Start Game selected", GAME_START)
    mark = service.log_size()
    game.step("Escape", "Paused. Returning to menu.", MENU_ENTRY)
    heard_whole(service, mark, ["Paused. Returning to menu.", MENU_ENTRY], "a run paused")


def key_as_the_run_ends(game, service):
    game.step("Return", "Start Game selected", GAME_START)
    index = game.skip_to(LAST_MISS, RUN_TIMEOUT)
    mark = service.log_size()
    lost = game.line_times[index]
    wait = lost + KEY_AFTER_LAST_LIFE - time.time()
    if wait > 0:
        time.sleep(wait)
    pressed = time.time()
    game.press("Up", hold=0.01, gap=0.0)
    after = pressed - lost
    print("Up pressed %.3f s after the last life's line" % after)
    check(after < LAST_KEYS_HELD, "the key came %.3f s after the last life's line, not within the %.1f s "
          "the game holds: the machine was too slow to tell" % (after, LAST_KEYS_HELD))
    game.expect(GAME_OVER)
    game.expect(MENU_ENTRY)
    heard_whole(service, mark, [GAME_OVER, MENU_ENTRY], "the run ended with a key pressed")
    check(len(game.lines) == game.cursor, "the held key was answered: %r" % game.lines[game.cursor:])
    game.step("Down", "Shop")


def run(ctx):
    try:
        service = SpeechService(os.path.join(ctx.short_dir, "speechd"), DIE_WITH_TEST)
    except Unavailable as reason:
        raise Skip("cannot run speech-dispatcher here: %s" % reason)
    try:
        folder = ctx.folder()
        folder.write_json("settings.json", record(DEFAULT_SETTINGS))
        game = ctx.start(folder, extra_env={"SPEECHD_ADDRESS": service.address})
        game.start_up()
        selection_then_introduction(game, service)
        confirmation_then_label(game, service)
        pause_then_menu(game, service)
        key_as_the_run_ends(game, service)
        game.step("Up", "Start Game")
        check(game.quit() == 0, "the game did not end with status 0")
    finally:
        service.close()


if __name__ == "__main__":
    main(run)
