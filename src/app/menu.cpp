#include "app/vantrel.hpp"
#include "audio/speaker.hpp"
#include "audio/sound_bank.hpp"
#include "audio/music_bank.hpp"

namespace zelvane {

MainChoice Vantrel::menu(const std::string& title, const std::vector<std::pair<MainChoice, std::string>>& items,
                         const std::string& music_state) {
  music->play(music_state);
  speaker->say(title + ". " + items[0].second + ".");
  say_notices();
  MainChoice chosen = MainChoice::Quit;

  ListScreen screen;
  screen.title = [&] { return title; };
  screen.footer_key = "menu_help";
  screen.count = items.size();
  screen.label = [&](std::size_t index) { return items[index].second; };
  screen.on_input = [&](const Input& input, std::size_t index) {
    if (input.is({SDLK_RETURN, SDLK_SPACE})) {
      sound->play("success");
      speaker->say(tr("selected", {{"item", items[index].second}}));
      chosen = items[index].first;
      return Reaction::Leave;
    }
    return input.is({SDLK_ESCAPE}) ? Reaction::Leave : Reaction::Stay;
  };
  list_loop(screen);
  return running ? chosen : MainChoice::Quit;
}

}  // namespace zelvane
