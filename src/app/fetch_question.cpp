// The first start's question of a game that fetches nothing unasked: fetch
// the sounds and music from the asset host, or keep the synthesised tones.
#include "app/vantrel.hpp"
#include "audio/music_bank.hpp"
#include "audio/sound_bank.hpp"
#include "audio/speaker.hpp"
#include "records/settings.hpp"

namespace zelvane {

std::string Vantrel::fetch_answer() const {
  const auto it = settings.find(FETCH_ANSWER_KEY);
  if (it == settings.end() || !it->is_string()) return {};
  const std::string answer = it->get<std::string>();
  return answer == "fetch" || answer == "tones" ? answer : std::string();
}

// Asked once: the answer is kept, and a window closed before any answer
// leaves the question for the next start.
void Vantrel::ask_to_fetch() {
  speaker->say(tr("fetch_question"));
  std::optional<bool> fetch;
  ScreenHooks hooks;
  hooks.frame = [&]() -> std::optional<ScreenText> {
    return ScreenText{tr("fetch_title"), tr("fetch_question"), tr("fetch_help")};
  };
  hooks.on_input = [&](const Input& input) {
    if (input.is({SDLK_RETURN})) fetch = true;
    if (input.is({SDLK_ESCAPE})) fetch = false;
    return fetch ? Reaction::Leave : Reaction::Stay;
  };
  screen_loop(hooks);
  if (!fetch) return;
  settings[FETCH_ANSWER_KEY] = *fetch ? "fetch" : "tones";
  save_settings();
  if (*fetch) {
    fetch_assets();
  } else {
    notices_.push_back({"fetch_declined", {}});
  }
}

// The transfers block, as at any start that fetches; each step is said as
// it begins, and the outcome is said after the main menu's entry.
void Vantrel::fetch_assets() {
  speaker->say(tr("fetching_sounds"));
  const bool sounds = sound->fetch_pack();
  sound->reload();
  speaker->say_after(tr("fetching_music"));
  music->fetch_missing();
  notices_.push_back({sounds ? "fetch_sounds_done" : "fetch_sounds_failed", {}});
  notices_.push_back({"fetch_music_done",
                      {{"fetched", static_cast<long long>(music->tracks_present())},
                       {"count", static_cast<long long>(MUSIC_DOWNLOADS.size())}}});
}

}  // namespace zelvane
