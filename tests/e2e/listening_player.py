"""A test player that plays a run by ear. It knows nothing but what the
mixer output holds: it hears each cue begin, tells a signal (the target
sound, 660 Hz first) from a hazard (the hazard sound, 160 Hz first), takes
the side from the levels of the two channels, and presses toward a
signal or away from a hazard. It must score with nearly every answer."""

import time

from lib.harness import MENU_ENTRY, check, main
from lib.audio import FIRST_TONE, RATE, side_of

CUES = 10
RUN_LIMIT = 30.0            # seconds; ten cues take about eight
TARGET = FIRST_TONE["target"]
HAZARD = FIRST_TONE["hazard"]
SUCCESS = FIRST_TONE["success"]
# After an answer the cue's own sounds may still be in the mixer for a
# moment; a rise heard this soon after the key press is not a new cue.
DEAD_TIME = int(0.15 * RATE)
# The success sound's second tone (659 Hz) starts 85 ms after its first
# (523 Hz); a 660 Hz rise that close after a 523 Hz rise is not a cue.
SUCCESS_SECOND_TONE = int(0.15 * RATE)

SIGNAL_KEYS = {-1: "Left", 0: "Up", 1: "Right"}
HAZARD_KEYS = {-1: "Right", 0: "Left", 1: "Left"}


def answer_for(frequency, left, right):
    side = side_of(left, right)
    return SIGNAL_KEYS[side] if frequency == TARGET else HAZARD_KEYS[side]


def play_by_ear(game):
    """Answers CUES cues; returns the keys it pressed."""
    pressed = []
    handled = 0
    quiet_until = 0
    last_success = -SUCCESS_SECOND_TONE
    deadline = time.monotonic() + RUN_LIMIT
    while len(pressed) < CUES and time.monotonic() < deadline:
        onsets = game.hear()
        while handled < len(onsets):
            frame, frequency, left, right = onsets[handled]
            handled += 1
            if frequency == SUCCESS:
                last_success = frame
            if frequency not in (TARGET, HAZARD) or frame < quiet_until:
                continue
            if frequency == TARGET and frame - last_success < SUCCESS_SECOND_TONE:
                continue
            key = answer_for(frequency, left, right)
            game.press(key, gap=0)
            pressed.append(key)
            quiet_until = game.hear_position() + DEAD_TIME
        time.sleep(0.01)
    return pressed


def run(ctx):
    folder = ctx.folder()
    game = ctx.start(folder)
    game.start_up()
    game.start_run()
    pressed = play_by_ear(game)
    game.press("Escape")
    game.skip_to("Paused. Returning to menu.")
    game.expect(MENU_ENTRY)
    game.press("Escape")
    check(game.wait_exit() == 0, "the game did not end with status 0")

    run_lines = game.lines[game.lines.index("Game start. Listen."):]
    good = [l for l in run_lines if l.startswith("Good. Score ")]
    lost = [l for l in run_lines if l.startswith(("Wrong.", "Miss.", "Shield"))]
    print("pressed %s\nthe game said %r" % (pressed, run_lines))
    check(len(pressed) == CUES, "heard only %d cues in %.0f s" % (len(pressed), RUN_LIMIT))
    check(len(good) >= CUES - 1 and len(lost) <= 1,
          "by ear the player scored %d of %d answers; lost lives: %r" % (len(good), CUES, lost))
    check(not any(l.startswith("New high score") for l in run_lines), "a run left with Escape announced a record")
    score = int(good[-1][len("Good. Score "):-1])
    progress = folder.read_json("progress.json")
    check(progress["coins"] == max(1, score // 10) and progress["high_score"] == score,
          "a run scoring %d settled as %r" % (score, progress))


if __name__ == "__main__":
    main(run)
