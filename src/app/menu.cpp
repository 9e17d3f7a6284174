#include "app/list_cursor.hpp"
#include "app/vantrel.hpp"

namespace zelvane {

std::string Vantrel::menu(const std::string& title, const std::vector<std::pair<std::string, std::string>>& items,
                          const std::string& music_state) {
  music->play(music_state);
  ListCursor cursor{items.size()};
  speaker->say(title + ". " + items[cursor.index].second + ".");
  std::string chosen = "Quit";

  ScreenHooks hooks;
  hooks.frame = [&]() -> std::optional<ScreenText> {
    return ScreenText{title, items[cursor.index].second, tr("menu_help")};
  };
  hooks.on_input = [&](const Input& input) {
    if (cursor.follow(input)) {
      sound->play("tick");
      speaker->say(items[cursor.index].second);
    } else if (input.is({SDLK_RETURN, SDLK_SPACE})) {
      sound->play("success");
      speaker->say(tr("selected", {{"item", items[cursor.index].second}}));
      chosen = items[cursor.index].first;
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
