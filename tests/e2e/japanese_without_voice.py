"""The game in Japanese on the real speech-dispatcher with the Open JTalk
module the game ships and Open JTalk with its dictionary installed, but
without Open JTalk's voice (it lives in Debian's contrib area, which many
machines lack): the service does not offer the module, the game does not
switch to it, and every Japanese text is heard whole through espeak-ng.

Needs no network: the module's configuration is the shipped one, with its
voice file named where no file is."""

import os

from lib.harness import DEFAULT_SETTINGS, DIE_WITH_TEST, Skip, check, main, record
from lib.japanese_voice import MODULE, machine_lacks, module_configuration
from lib.speech_service import DETECTING_CONFIGURATION, SpeechService, Unavailable

JA_INTRO = "ゼルベイン。メインメニュー。やじるしキーとエンターキーをつかってください。"
JA_ENTRIES = ["ゲーム開始", "ショップ"]
ESPEAK = "espeak-ng"
SPEECH_TIMEOUT = 40.0


def spoken_whole_by(service, mark, texts, module):
    def done(found):
        return all(any(u.text == t and u.ended is not None for u in found) for t in texts)
    found = service.wait(done, SPEECH_TIMEOUT, mark)
    check(found is not None, "not every text of %r was spoken to its end: %s"
          % (texts, [u.describe() for u in service.utterances(mark)]))
    for text in texts:
        u = [u for u in found if u.text == text][-1]
        print("  %s, by %s" % (u.describe(), u.module))
        check(u.module == module, "%r was spoken by %s, not %s" % (text, u.module, module))
        check(u.whole, "%r was not spoken whole: %s" % (text, u.describe()))
    return found


def run(ctx):
    reason = machine_lacks()
    if reason:
        raise Skip("no Open JTalk: %s" % reason)
    missing_voice = os.path.join(ctx.work, "no-voice", "nitech_jp_atr503_m001.htsvoice")
    check(not os.path.exists(missing_voice), "%s should not exist" % missing_voice)
    try:
        service = SpeechService(os.path.join(ctx.short_dir, "speechd"), DIE_WITH_TEST, DETECTING_CONFIGURATION,
                                {MODULE + ".conf": module_configuration(missing_voice)})
    except Unavailable as reason:
        raise Skip("cannot run speech-dispatcher here: %s" % reason)
    try:
        folder = ctx.folder()
        folder.write_json("settings.json", record(DEFAULT_SETTINGS, language="ja"))
        game = ctx.start(folder, extra_env={"SPEECHD_ADDRESS": service.address})
        game.skip_to(JA_INTRO)
        entry = game.next_line()
        check(JA_ENTRIES[0] in entry, "the menu's entry speech in Japanese is %r" % entry)
        game.find_window()
        print("start-up:")
        spoken_whole_by(service, 0, [JA_INTRO, entry], ESPEAK)
        mark = service.log_size()
        game.step("Down", JA_ENTRIES[1])
        print("menu walk:")
        spoken_whole_by(service, mark, [JA_ENTRIES[1]], ESPEAK)
        with open(service.log_path, "rb") as log:
            text = log.read().decode("utf-8", "replace")
        check("Desired output module is %s" % MODULE not in text,
              "the game asked for the Open JTalk module without its voice")
    finally:
        service.close()


if __name__ == "__main__":
    main(run)
