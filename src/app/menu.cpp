#include "app/vantrel.hpp"

namespace zelvane {

std::string Vantrel::menu(const std::string& title, const std::vector<std::pair<std::string, std::string>>& items,
                          const std::string& music_state) {
  music->play(music_state);
  std::size_t selected = 0;
  speaker->say(title + ". " + items[selected].second + ".");
  std::string chosen = "Quit";

  auto move = [&](std::size_t next) {
    selected = next;
    sound->play("tick");
    speaker->say(items[selected].second);
  };

  ScreenHooks hooks;
  hooks.frame = [&]() -> std::optional<ScreenText> {
    return ScreenText{title, items[selected].second, tr("menu_help")};
  };
  hooks.on_input = [&](const Input& input) {
    if (input.is({SDLK_DOWN, SDLK_s})) {
      move((selected + 1) % items.size());
    } else if (input.is({SDLK_UP, SDLK_w})) {
      move((selected + items.size() - 1) % items.size());
    } else if (input.is({SDLK_RETURN, SDLK_SPACE})) {
      sound->play("success");
      speaker->say(tr("selected", {{"item", items[selected].second}}));
      chosen = items[selected].first;
      return Reaction::Leave;
    } else if (input.is({SDLK_ESCAPE})) {
      return Reaction::Leave;
    }
    return Reaction::Stay;
  };
  screen_loop(hooks);
  return running ? chosen : "Quit";
}

}  // namespace zelvane
