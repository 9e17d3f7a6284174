#include "app/vantrel.hpp"
#include "audio/speaker.hpp"
#include "audio/music_bank.hpp"

namespace zelvane {

void Vantrel::how_to_play() {
  // The main menu's track: music that is already playing goes on unbroken.
  music->play(selected_music_key());
  // The seven lines of the current language, joined by single spaces, as
  // one utterance.
  speaker->say(tr("how_lines"));

  ScreenHooks hooks;
  hooks.frame = [&]() -> std::optional<ScreenText> {
    return ScreenText{tr("how_to_play"), tr("return_prompt"), tr("how_footer")};
  };
  hooks.on_input = [](const Input& input) {
    return input.is({SDLK_ESCAPE, SDLK_RETURN, SDLK_SPACE}) ? Reaction::Leave : Reaction::Stay;
  };
  // A window close later in the same frame as the leaving key still counts.
  hooks.finish_batch = true;
  screen_loop(hooks);
}

}  // namespace zelvane
