#include "app/input.hpp"

namespace zelvane {

bool Input::is(std::initializer_list<SDL_Keycode> keys) const {
  if (kind != InputKind::Key) return false;
  for (SDL_Keycode k : keys) {
    if (k == key) return true;
  }
  return false;
}

std::optional<Input> classify_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      return Input{InputKind::Close};
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) return Input{InputKind::Close};
      return std::nullopt;
    case SDL_KEYDOWN:
      if (event.key.repeat != 0) return std::nullopt;
      return Input{InputKind::Key, event.key.keysym.sym};
    case STEREO_ECHO_EVENT:
      return Input{InputKind::Echo};
    default:
      return std::nullopt;
  }
}

std::vector<Input> take_pending_inputs() {
  std::vector<Input> inputs;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (auto input = classify_event(event)) inputs.push_back(*input);
  }
  return inputs;
}

}  // namespace zelvane
