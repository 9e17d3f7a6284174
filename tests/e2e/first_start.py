"""A first start in a fresh program folder without network: the pack
download fails with one line, the six fallback tones are written, every
music loop fails with one line each, and then the main menu speaks, with
the start sound between its two lines."""

import os
import struct

from lib.harness import MAIN_INTRO, MENU_ENTRY, check, main
from lib.audio import FIRST_TONE, RATE, WINDOW, side_of

# Sizes in bytes: a 44-byte header and two bytes per sample.
FALLBACK_SIZES = {
    "fallback_tick.wav": 6658,
    "fallback_target.wav": 18564,
    "fallback_hazard.wav": 25620,
    "fallback_success.wav": 26060,
    "fallback_fail.wav": 29148,
    "fallback_start.wav": 26060,
}

MUSIC_FILES = ["menu.ogg", "simple_loop.ogg", "battle_music_01-loop.ogg", "menumusicloop-zarid.ogg",
               "levelmusicloop-vodadu.ogg", "feel_good_island_loop.ogg",
               "heroic_pressure_-_short_-_ombrelin.ogg"]

def check_wav(path, size):
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) == size, "%s holds %d bytes, not %d" % (path, len(data), size))
    riff, riff_size, wave, fmt, fmt_size, code, channels, rate, byte_rate, align, bits, tag, data_size = \
        struct.unpack("<4sI4s4sIHHIIHH4sI", data[:44])
    check((riff, wave, fmt, tag) == (b"RIFF", b"WAVE", b"fmt ", b"data"), "%s is no canonical WAV file" % path)
    check((riff_size, fmt_size, data_size) == (size - 8, 16, size - 44), "%s has wrong chunk sizes" % path)
    check((code, channels, rate, byte_rate, align, bits) == (1, 1, 44100, 88200, 2, 16),
          "%s is not 16-bit mono PCM at 44100 Hz" % path)


def second_start(ctx, folder, music_lines):
    """The fallback tones are enough sound files: the pack is not tried
    again, while every missing music loop is, and the game starts the same."""
    game = ctx.start(folder)
    for line in music_lines:
        game.expect(line)
    game.expect(MAIN_INTRO)
    game.expect(MENU_ENTRY)
    game.press("Escape")
    check(game.wait_exit() == 0, "the second start did not end with status 0")
    check(sorted(os.listdir(folder.file("assets", "sounds"))) == sorted(FALLBACK_SIZES),
          "the second start changed the sound folder")


def run(ctx):
    folder = ctx.folder()
    game = ctx.start(folder)

    asset_line = game.next_line()
    prefix = "Asset download skipped: "
    check(asset_line.startswith(prefix) and len(asset_line) > len(prefix),
          "the first line is %r, not the pack's failure with its reason" % asset_line)
    music_lines = []
    line = game.next_line()
    while line.startswith("Music download skipped for "):
        music_lines.append(line)
        line = game.next_line()
    check(line == MAIN_INTRO, "after the download lines came %r, not the introduction" % line)
    check(game.next_line() == MENU_ENTRY, "the introduction is not followed by the menu's entry speech")
    game.find_window()

    sounds = sorted(os.listdir(folder.file("assets", "sounds")))
    check(sounds == sorted(FALLBACK_SIZES), "the sound folder holds %r" % sounds)
    for name, size in FALLBACK_SIZES.items():
        check_wav(folder.file("assets", "sounds", name), size)
    check(os.listdir(folder.file("assets", "music")) == [], "music files appeared without network")
    check(os.listdir(folder.file("assets", "cache")) == [], "a failed pack download left a file in the cache")
    for record in ("settings.json", "progress.json"):
        check(not os.path.exists(folder.file(record)), "%s was written at start-up" % record)

    # The start sound is the first sound of the game, in the middle at the
    # default master volume (0.8 of the tone's peak of 23000).
    game.wait_sound(lambda *onset: True, "any sound")
    frame, frequency, left, right = game.onsets[0]
    check(frequency == FIRST_TONE["start"], "the first sound begins at %s Hz, not the start sound" % frequency)
    check(side_of(left, right) == 0, "the start sound plays at levels %.0f/%.0f, not centred" % (left, right))
    # The tones peak at 22999; the default master volume of 0.8 scales
    # that to about 18400 on both channels.
    peaks = game.peaks(frame - WINDOW, frame + int(0.3 * RATE))
    check(all(18000 <= peak <= 18800 for peak in peaks),
          "the start sound peaks at %r, not at 0.8 of full level" % (peaks,))

    game.press("Escape")
    check(game.wait_exit() == 0, "Escape on the main menu did not end the game with status 0")
    check(game.lines[game.cursor:] == [], "lines after Escape: %r" % game.lines[game.cursor:])
    check(game.game_errors() == [], "standard error: %r" % game.game_errors())

    second_start(ctx, folder, music_lines)

    check(ctx.peer.connection_count() > 0, "the game never connected to the speech service")
    spoken = ctx.peer.spoken()
    check(spoken[:2] == [MAIN_INTRO, MENU_ENTRY], "the speech peer received %r" % spoken)

    names = [l[len("Music download skipped for "):].split(": ", 1)[0] for l in music_lines]
    check(names == MUSIC_FILES, "music failure lines name %r" % names)
    check(all(len(l.split(": ", 1)) == 2 and l.split(": ", 1)[1] for l in music_lines),
          "a music failure line has no reason: %r" % music_lines)


if __name__ == "__main__":
    main(run)
