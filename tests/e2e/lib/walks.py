"""Walks through the game's screens that the Linux and the Windows
end-to-end tests share."""

from lib.audio import FIRST_TONE


def stereo_preview(game):
    """From the settings' language row, English chosen: down to Stereo Width
    at 100 percent, where Right keeps the width and plays the preview, the
    target sound hard left, then its echo hard right. Returns the two
    sounds' indexes in game.onsets."""
    game.step("Down", "Difficulty Normal")
    game.step("Down", "Hard World Off")
    game.step("Down", "Stereo Width 100 percent")
    mark = len(game.hear())
    game.step("Right", "Stereo Width 100 percent")
    target = FIRST_TONE["target"]
    left = game.wait_sound(lambda frame, f, l, r: f == target and r < 0.05 * l, "the preview on the left",
                           since=mark)
    right = game.wait_sound(lambda frame, f, l, r: f == target and l < 0.05 * r, "the echo on the right",
                            since=left + 1)
    return left, right
