"""The game in Japanese on the real speech-dispatcher, which has the
Open JTalk module the game ships beside espeak-ng, as a player's machine
has it once the three Open JTalk packages are installed: the service
finds the module by itself in its modules folder. The voice comes from
Debian's contrib area (lib/japanese_voice.py); without a network the test
is skipped.

- The shipped command with that voice speaks through Open JTalk, not
  through its espeak-ng stand-in.
- At start-up and through a walk of the main menu, each Japanese text is
  spoken whole by the Open JTalk module, never by espeak-ng, and begins
  within a second of coming to the service.
- With the language changed to English in the settings screen, the
  English texts are spoken by espeak-ng again, the confirmation and the
  entry's label after it each whole."""

import os
import struct
import subprocess

from lib.harness import DEFAULT_SETTINGS, DIE_WITH_TEST, Skip, check, main, record
from lib.japanese_voice import MODULE, Unavailable as VoiceUnavailable, fetch_voice, module_configuration, say_command
from lib.speech_service import DETECTING_CONFIGURATION, SpeechService, Unavailable

JA_INTRO = "ゼルベイン。メインメニュー。やじるしキーとエンターキーをつかってください。"
JA_ENTRIES = ["ゲーム開始", "ショップ", "オプション", "あそびかた", "おわる"]
JA_SETTINGS = "オプション"
ENGLISH_MODULE = "espeak-ng"
# Open JTalk's voice writes 48 kHz; espeak-ng, the command's stand-in, 22.05 kHz.
OPEN_JTALK_RATE = 48000
# From a text's coming to the service to its start: the service hands it
# to the module at once (typically 2 to 20 ms); a text that waits behind
# another or for a module that does not answer takes seconds.
START_LIMIT = 1.0
SPEECH_TIMEOUT = 40.0


def voice_speaks(voice):
    """The shipped command with the fetched voice writes Open JTalk's WAV."""
    result = subprocess.run(say_command(voice), input="ゲーム開始".encode("utf-8"), capture_output=True, timeout=60)
    wav = result.stdout
    check(result.returncode == 0 and wav[:4] == b"RIFF" and wav[8:16] == b"WAVEfmt ",
          "the Open JTalk command wrote no WAV file: status %d, %r" % (result.returncode, result.stderr[-300:]))
    rate = struct.unpack("<I", wav[24:28])[0]
    check(rate == OPEN_JTALK_RATE, "the Open JTalk command spoke at %d Hz: through its espeak-ng stand-in, "
          "not Open JTalk" % rate)


def spoken_whole(service, mark, texts):
    """Waits until every text has come and ended; prints them; returns them."""
    def done(found):
        return all(any(u.text == t and u.ended is not None for u in found) for t in texts)
    found = service.wait(done, SPEECH_TIMEOUT, mark)
    check(found is not None, "not every text of %r was spoken to its end: %s"
          % (texts, [u.describe() for u in service.utterances(mark)]))
    chosen = []
    for text in texts:
        utterance = [u for u in found if u.text == text][-1]
        print("  %s, by %s" % (utterance.describe(), utterance.module))
        chosen.append(utterance)
    return chosen


def by_module(utterances, module):
    """Each text, in the order said, was spoken whole by `module` and began
    within START_LIMIT of coming, or of the end of the text before it,
    which the game lets finish (the menu's entry after the introduction)."""
    before = None
    for u in utterances:
        check(u.module == module, "%r was spoken by %s, not %s" % (u.text, u.module, module))
        free = max(u.queued, before.ended if before and before.ended else 0)
        check(u.started is not None and u.started - free <= START_LIMIT,
              "%r did not begin within %.1f s: %s" % (u.text, START_LIMIT, u.describe()))
        before = u
        check(u.whole, "%r was not spoken whole: %s" % (u.text, u.describe()))


def run(ctx):
    try:
        voice = fetch_voice(os.path.join(os.path.dirname(ctx.work), "japanese-voice"))
    except VoiceUnavailable as reason:
        raise Skip("no Open JTalk voice: %s" % reason)
    voice_speaks(voice)
    try:
        service = SpeechService(os.path.join(ctx.short_dir, "speechd"), DIE_WITH_TEST, DETECTING_CONFIGURATION,
                                {MODULE + ".conf": module_configuration(voice)})
    except Unavailable as reason:
        raise Skip("cannot run speech-dispatcher here: %s" % reason)
    try:
        folder = ctx.folder()
        folder.write_json("settings.json", record(DEFAULT_SETTINGS, language="ja"))
        game = ctx.start(folder, extra_env={"SPEECHD_ADDRESS": service.address})
        game.skip_to(JA_INTRO)
        entry = game.next_line()
        check(JA_ENTRIES[0] in entry,
              "the menu's entry speech in Japanese is %r" % entry)
        game.find_window()
        print("start-up:")
        japanese = spoken_whole(service, 0, [JA_INTRO, entry])
        print("menu walk:")
        for name in JA_ENTRIES[1:]:
            mark = service.log_size()
            game.step("Down", name)
            japanese += spoken_whole(service, mark, [name])
        by_module(japanese, MODULE)

        # Back to English through the settings screen.
        game.step("Up", JA_ENTRIES[3])
        game.step("Up", JA_SETTINGS)
        mark = service.log_size()
        game.step("Return", JA_SETTINGS + " を選択")
        settings_lines = [game.next_line()]
        for _ in range(3):  # from the volume: speech, its speed, the language
            game.press("Down")
            settings_lines.append(game.next_line())
        check(settings_lines[-1].endswith("(ja)"), "the settings' language entry is %r" % settings_lines[-1])
        print("settings in Japanese:")
        by_module(spoken_whole(service, mark, settings_lines[-1:]), MODULE)
        mark = service.log_size()
        game.step("Right", "English. Language.", "Language English (en)")
        print("back in English:")
        # The entry's label follows the confirmation of the same key.
        confirmation, label = spoken_whole(service, mark, ["English. Language.", "Language English (en)"])
        mark = service.log_size()
        game.step("Up", "Speech Speed 100 percent")
        by_module([confirmation, label] + spoken_whole(service, mark, ["Speech Speed 100 percent"]), ENGLISH_MODULE)
    finally:
        service.close()


if __name__ == "__main__":
    main(run)
