"""The game on the real speech-dispatcher, beside a screen reader that
speaks through the same service at the priority "message", as Orca does.
The service's own log tells when each message came, began and ended.

- At start-up the introduction is heard to its end before the menu's entry
  speech begins.
- With the game idle, the reader's long text is heard to its end.
- With nothing else speaking, the menu walk cuts each entry by the next.
- While the reader reads a long text, each menu entry the game says begins
  at once and the reader is cut off.
- While the reader reads a long text, with another queued, the last life
  is lost in a run that sets a new best score: the game's own lines go at
  "message", so both reader texts are heard whole, and the last miss, the
  end-of-run line, the new-record line and the menu's entry speech follow
  them, each whole after the line before, with no cancel between.
- With the game's window behind another, the reader's text begins at once
  and is heard whole while the game has a line of its own to say, which
  waits for it; with the focus back, a Down press during the end-of-run
  line cuts it at once, at "important", although the reader has a text
  waiting.

The measured delays and the texts never spoken are printed."""

import os
import re
import time

from lib.audio import FIRST_TONE, RATE, side_of
from lib.harness import (DEFAULT_SETTINGS, DIE_WITH_TEST, GAME_START, MAIN_INTRO, MENU_ENTRY, STEP_TIMEOUT, Failure,
                         Skip, check, main, record)
from lib.speech_service import ScreenReader, SpeechService, Unavailable
from lib.x11_focus import focus_nowhere

# An interrupting text is heard at once: from its coming to the service to
# the start of its audio. Typically 2 to 30 ms, and 0.3 s has been seen on a
# machine at load 10 to 20; what the bound tells it from is a text that
# waits behind the reader's (about ten seconds each) or never comes, five
# times the bound. The tight figures are the benchmark's.
START_LIMIT = 2.0
# From the game's line on standard output to the text's coming to the
# service: the speech worker first cancels the game's own speech, which
# waits for the voice to stop. Typically a few milliseconds; the bound
# tells that from a text held back for seconds. A text held back behind the
# reader is held in the service, after it came.
HANDOVER_LIMIT = 2.0
# Each reader text takes about ten seconds at espeak-ng's normal rate.
READER_TEXTS = [
    "Reader text %d. You have a new message from the calendar: the weekly meeting about the garden "
    "project starts in fifteen minutes in the small room on the second floor, please bring your notes." % n
    for n in (1, 2, 3, 4)]
# Easy cues and the fastest speech leave the reader time to speak between
# two lost lives: a miss takes about a second to say, and the next comes
# about 2.5 s later.
SETTINGS = record(DEFAULT_SETTINGS, difficulty="Easy", speech_rate=2.0)
# About five seconds: said while the game is behind another window just
# after its run began, it ends after the run's first miss (three seconds in)
# and well before its last (eight seconds in).
READER_SHORT_TEXT = "Reader text 5. Your download of the holiday photos from last weekend has finished."

SPEECH_TIMEOUT = 40.0
GAME_OVER = re.compile(r"Game over\. Final score (\d+)\. Coins earned \d+\.$")
LIFE_LOST = re.compile(r"(?:Miss|Wrong)\. (\d) lives\.$")
DOWNLOAD_FAILURE = re.compile(r"(Asset|Music) download skipped")
TARGET = FIRST_TONE["target"]
HAZARD = FIRST_TONE["hazard"]
SUCCESS = FIRST_TONE["success"]
# The success sound's second tone starts 60 ms after its first.
SUCCESS_SECOND_TONE = int(0.15 * RATE)  # frames
SIGNAL_KEYS = {-1: "Left", 0: "Up", 1: "Right"}
HAZARD_KEYS = {-1: "Right", 0: "Left", 1: "Left"}


def latest(found, text):
    """The last message of that text in the log, or None."""
    matching = [u for u in found if u.text == text]
    return matching[-1] if matching else None


def one(found, text):
    utterance = latest(found, text)
    check(utterance, "the service never received %r; it received %r" % (text, [u.text for u in found]))
    return utterance


def began(text):
    return lambda found: latest(found, text) is not None and latest(found, text).started is not None


def ended(text):
    return lambda found: latest(found, text) is not None and latest(found, text).ended is not None


def said_at(game, index):
    return game.line_times[index]


def settled(service, mark, what, expected):
    """The messages from log offset `mark` on, once the texts `expected`
    have come and the service is quiet; printed under the heading `what`."""
    found = service.wait_quiet(SPEECH_TIMEOUT, mark, expected)
    check(found is not None, "%s: the service never fell quiet: %s"
          % (what, [u.describe() for u in service.utterances(mark)]))
    print("%s:\n  %s" % (what, "\n  ".join(u.describe() for u in found)))
    return found


def heard_at_once(game, found, indexes):
    """Each text said at these line indexes came to the service within
    HANDOVER_LIMIT and, when it began at all, began within START_LIMIT of
    coming; one that never began was dropped by the game's next text, which
    came before START_LIMIT had passed."""
    texts = [one(found, game.lines[index]) for index in indexes]
    for position, (index, text) in enumerate(zip(indexes, texts)):
        handover = text.queued - said_at(game, index)
        print("  %r: came %.3f s after the game said it, %s" % (
            text.text, handover, "never spoken" if text.started is None else
            "began %.3f s after the game said it" % (text.started - said_at(game, index))))
        check(handover <= HANDOVER_LIMIT, "%r came to the service %.3f s after the game said it"
              % (text.text, handover))
        if text.started is None:
            following = texts[position + 1] if position + 1 < len(texts) else None
            check(following is not None and following.queued - text.queued < START_LIMIT,
                  "the game said %s" % text.describe())
            continue
        check(text.started - text.queued <= START_LIMIT, "the game said %s" % text.describe())


def heard_in_turn(game, utterances, indexes):
    """Each text began after the one before had ended whole, and was itself
    heard whole: no cancel came between them. Prints when each began and
    ended, after the game said it."""
    for index, utterance in zip(indexes, utterances):
        check(utterance.started is not None, "the game said %s" % utterance.describe())
        print("  %r: began %.3f s and ended %.3f s after the game said it, %s" % (
            utterance.text, utterance.started - said_at(game, index), (utterance.ended or float("nan")) -
            said_at(game, index), "whole" if utterance.whole else "stopped"))
    for before, after in zip(utterances, utterances[1:]):
        check(before.whole and after.started >= before.ended,
              "%s was not followed whole by %s" % (before.describe(), after.describe()))


def intro_heard_whole(game, found):
    intro, entry = one(found, MAIN_INTRO), one(found, MENU_ENTRY)
    print("start-up:")
    heard_in_turn(game, [intro, entry], [game.lines.index(MAIN_INTRO), game.lines.index(MENU_ENTRY)])
    check(entry.whole, "the menu's entry speech was cut with no key pressed: %s" % entry.describe())


def idle_game_leaves_reader_whole(service, reader):
    mark = service.log_size()
    reader.say(READER_TEXTS[0])
    found = service.wait(ended(READER_TEXTS[0]), SPEECH_TIMEOUT, mark)
    check(found is not None, "the reader's text never ended")
    found = settled(service, mark, "game idle", READER_TEXTS[:1])
    check(one(found, READER_TEXTS[0]).whole, "with the game idle the reader was cut off: %s"
          % one(found, READER_TEXTS[0]).describe())


def walk_cuts_each_entry(game, service):
    mark = service.log_size()
    game.press("Down", "Down", "Down", "Down", gap=0.1)
    indexes = [game.skip_to(name) for name in ("Shop", "Settings", "How to Play", "Quit")]
    found = settled(service, mark, "menu walk, nothing else speaking",
                    [game.lines[i] for i in indexes])
    heard_at_once(game, found, indexes)
    entries = [one(found, game.lines[i]) for i in indexes]
    cut = 0
    for i, (entry, following) in enumerate(zip(entries, entries[1:])):
        if entry.started is None:
            cut += 1  # the next came before it began and dropped it
        elif entry.ended > following.queued:
            # The next entry may itself be dropped before it begins, by the
            # one after it: the entry must have stopped before any later
            # entry began.
            later = [e for e in entries[i + 1:] if e.started is not None]
            check(not entry.whole and all(entry.ended <= e.started for e in later),
                  "%s was not cut by the next entry, %s" % (entry.describe(), following.describe()))
            cut += 1
    check(cut > 0, "the keys came so slowly that no entry was still speaking when the next came")
    check(entries[-1].whole, "the last entry was not heard whole: %s" % entries[-1].describe())


def walk_while_reader_reads(game, service, reader):
    mark = service.log_size()
    reader.say(READER_TEXTS[1])
    check(service.wait(began(READER_TEXTS[1]), STEP_TIMEOUT, mark),
          "the reader's text never began")
    indexes = []
    for name in ("How to Play", "Settings", "Shop", "Start Game"):
        game.press("Up")
        indexes.append(game.skip_to(name))
        time.sleep(0.3)
    found = settled(service, mark, "menu walk while the reader reads",
                    [game.lines[i] for i in indexes])
    heard_at_once(game, found, indexes)
    first = one(found, game.lines[indexes[0]])
    text = one(found, READER_TEXTS[1])
    check(not text.whole and text.ended <= first.started,
          "the first entry did not cut the reader off: %s; %s" % (text.describe(), first.describe()))


def next_cue(game, since):
    """Waits for a cue to begin in the recording after onset `since`;
    returns its frequency, its levels and the onset count. The success
    sound's second tone (659 Hz) right after its first is not a cue."""
    successes = [frame for frame, frequency, _, _ in game.hear()[:since] if frequency == SUCCESS]
    last_success = successes[-1] if successes else -SUCCESS_SECOND_TONE
    deadline = time.monotonic() + STEP_TIMEOUT
    while time.monotonic() < deadline:
        onsets = game.hear()
        for frame, frequency, left, right in onsets[since:]:
            since += 1
            if frequency == SUCCESS:
                last_success = frame
            elif frequency == HAZARD or (frequency == TARGET and frame - last_success >= SUCCESS_SECOND_TONE):
                return frequency, left, right, since
        time.sleep(0.01)
    raise Failure("no cue was heard")


def score_by_ear(game):
    """Answers cues by ear, toward a signal or away from a hazard, until one
    scores; returns the lives left."""
    lives = 3
    since = len(game.hear())
    while lives > 0:
        frequency, left, right, since = next_cue(game, since)
        key = (SIGNAL_KEYS if frequency == TARGET else HAZARD_KEYS)[side_of(left, right)]
        game.press(key, gap=0)
        line = game.next_line()
        print("  heard %.0f Hz at levels %.0f/%.0f, pressed %s: %r" % (frequency, left, right, key, line))
        if line.startswith("Good. Score "):
            return lives
        lost = LIFE_LOST.match(line)
        check(lost, "after a cue the game said %r" % line)
        lives = int(lost.group(1))
        since = len(game.hear())  # the lost cue's own repetitions are not the next cue
    raise Failure("no cue was answered right by ear")


def game_over_while_reader_reads(game, service, reader):
    game.press("Return")
    game.expect("Start Game selected")
    game.expect("Game start. Listen.")
    lives = score_by_ear(game)
    # A key press that reached the game late may have answered a later cue:
    # the lives are read from what the game says.
    while lives > 1:
        lives = int(LIFE_LOST.match(game.lines[game.expect_match(LIFE_LOST.match, "a lost life", 8)]).group(1))
    # The reader queues two texts, as Orca does: the game's own lines wait
    # for both, so neither is cut.
    mark = service.log_size()
    reader.say(READER_TEXTS[2])
    reader.say(READER_TEXTS[3])
    indexes = [game.expect_match(lambda line: LIFE_LOST.match(line) and line.endswith(" 0 lives."),
                                 "the last life lost", 8),
               game.expect_match(GAME_OVER.match, "the end of the run")]
    score = int(GAME_OVER.match(game.lines[indexes[1]]).group(1))
    check(score > 0, "the run ended with %r" % game.lines[indexes[1]])
    record_index = game.skip_to("New high score %d." % score)
    indexes.append(game.skip_to(MENU_ENTRY))
    found = settled(service, mark, "game over while the reader reads",
                    [game.lines[i] for i in indexes + [record_index]])
    last_miss = one(found, game.lines[indexes[0]])
    check(any(u.started is not None and u.started < last_miss.queued < (u.ended or float("inf"))
              for u in found if u.text in READER_TEXTS),
          "the reader was not speaking when the last life was lost")
    check(last_miss.queued - said_at(game, indexes[0]) <= HANDOVER_LIMIT,
          "the last miss came to the service %.3f s after the game said it"
          % (last_miss.queued - said_at(game, indexes[0])))
    reader_texts = [one(found, text) for text in READER_TEXTS[2:4]]
    print("the reader's texts:\n  %s" % "\n  ".join(u.describe() for u in reader_texts))
    check(all(u.whole for u in reader_texts),
          "the game's own lines cut the reader off: %s" % [u.describe() for u in reader_texts])
    check(last_miss.priority == "message", "the game said its own line at %s" % last_miss.priority)
    in_turn = [indexes[0], indexes[1], record_index, indexes[2]]
    print("the end of the run, line by line, after the reader:")
    game_lines = [one(found, game.lines[i]) for i in in_turn]
    heard_in_turn(game, game_lines, in_turn)
    check(game_lines[0].started >= max(u.ended for u in reader_texts),
          "the last miss did not wait for the reader: %s" % game_lines[0].describe())


def behind_and_back(game, service, reader):
    """Behind another window, the reader's text begins at once and is heard
    whole; the game's miss meanwhile waits for it. With the focus back, a
    Down press during the end-of-run line cuts it at once, although the
    reader has a long text waiting."""
    game.press("Return")
    game.expect("Start Game selected")
    game.expect(GAME_START)
    mark = service.log_size()
    focus_nowhere(game.ctx.display.name)
    time.sleep(0.2)  # the game takes the focus change in its next frame
    reader.say(READER_SHORT_TEXT)
    first_miss = game.expect_match(LIFE_LOST.match, "a lost life")
    found = service.wait(lambda found: latest(found, game.lines[first_miss]) is not None and
                         latest(found, game.lines[first_miss]).ended is not None, SPEECH_TIMEOUT, mark)
    check(found is not None, "the game's miss was never spoken behind the reader: %s"
          % [u.describe() for u in service.utterances(mark)])
    text, miss = one(found, READER_SHORT_TEXT), one(found, game.lines[first_miss])
    print("behind another window:\n  %s\n  %s" % (text.describe(), miss.describe()))
    check(text.started is not None and text.started - text.queued <= START_LIMIT and text.whole,
          "behind another window the reader's text was not heard at once and whole: %s" % text.describe())
    check(miss.priority == "message" and miss.queued < text.ended <= miss.started,
          "behind another window the game's miss did not wait for the reader: %s; %s"
          % (miss.describe(), text.describe()))
    game.xdotool("windowfocus", "--sync", game.window)
    print("  the focus came back %.3f s after the reader's text ended" % (time.time() - text.ended))
    over = game.expect_match(GAME_OVER.match, "the end of the run", 20)
    mark = service.log_size()
    check(service.wait(began(game.lines[over]), STEP_TIMEOUT), "the end-of-run line never began")
    reader.say(READER_TEXTS[0])
    game.press("Down")
    shop = game.skip_to("Shop")
    found = settled(service, mark, "Down during the end-of-run line", [game.lines[shop], READER_TEXTS[0]])
    heard_at_once(game, found, [shop])
    over_text, shop_text = latest(service.utterances(), game.lines[over]), one(found, game.lines[shop])
    check(shop_text.priority == "important", "in front again the game spoke at %s" % shop_text.priority)
    check(not over_text.whole and over_text.ended <= shop_text.started,
          "Down did not cut the end-of-run line: %s; %s" % (over_text.describe(), shop_text.describe()))
    game.step("Up", "Start Game")


def lost_texts(game, service):
    found = service.utterances()
    spoken = {u.text for u in found if u.started is not None}
    return [line for line in game.lines if line not in spoken and not DOWNLOAD_FAILURE.match(line)]


def run(ctx):
    try:
        service = SpeechService(os.path.join(ctx.short_dir, "speechd"), DIE_WITH_TEST)
    except Unavailable as reason:
        raise Skip("cannot run speech-dispatcher here: %s" % reason)
    reader = None
    try:
        reader = ScreenReader(service, DIE_WITH_TEST)
        folder = ctx.folder()
        folder.write_json("settings.json", SETTINGS)
        game = ctx.start(folder, extra_env={"SPEECHD_ADDRESS": service.address})
        game.start_up()
        intro_heard_whole(game, settled(service, 0, "start-up", [MAIN_INTRO, MENU_ENTRY]))
        # The run comes first, while the recording the ear measures is short.
        game_over_while_reader_reads(game, service, reader)
        idle_game_leaves_reader_whole(service, reader)
        walk_cuts_each_entry(game, service)
        walk_while_reader_reads(game, service, reader)
        behind_and_back(game, service, reader)
        check(game.quit() == 0, "the game did not end with status 0")
        print("never spoken: %r" % lost_texts(game, service))
    finally:
        if reader:
            reader.close()
        service.close()


if __name__ == "__main__":
    main(run)
