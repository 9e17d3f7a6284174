#include "app/input.hpp"

#include <algorithm>
#include <cmath>

namespace zelvane {

bool Input::is(std::initializer_list<SDL_Keycode> keys) const {
  if (kind != InputKind::Key) return false;
  for (SDL_Keycode k : keys) {
    if (k == key) return true;
  }
  return false;
}

namespace {

// The event as the game sees it, or nothing for what the game ignores: key
// releases, the key repeat of a held key, mouse and the other window events.
std::optional<Input> classify_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      return Input{InputKind::Close};
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return Input{InputKind::Close};
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          return Input{InputKind::FocusGained};
        case SDL_WINDOWEVENT_FOCUS_LOST:
          return Input{InputKind::FocusLost};
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          return Input{InputKind::Exposed};
        default:
          return std::nullopt;
      }
    case SDL_KEYDOWN:
      if (event.key.repeat != 0) return std::nullopt;
      return Input{InputKind::Key, event.key.keysym.sym};
    case STEREO_ECHO_EVENT:
      return Input{InputKind::Echo};
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<Input> take_pending_inputs() {
  std::vector<Input> inputs;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (auto input = classify_event(event)) inputs.push_back(*input);
  }
  return inputs;
}

void drop_pending_keys() {
  // Keys still held by the window system reach the queue first.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
}

bool WindowEvents::pending() {
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

// SDL's own wait on X11 wakes itself with a message sent to the window from
// a second connection; when a key ends the game, that message can reach the
// X server after the window is gone, and Xlib ends the process (BadWindow).
// A short poll sends nothing: a key waits at most kPollMs, less than one
// mixer period, and the idle screen still does next to no work. The events
// stay queued for take_pending_inputs.
void WindowEvents::wait(double seconds) {
  constexpr Uint32 kPollMs = 4;
  if (seconds <= 0.0) return;
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(std::ceil(seconds * 1000.0));
  while (!pending() && SDL_GetTicks64() < end) SDL_Delay(kPollMs);
}

std::vector<Input> WindowEvents::take_unanswered() {
  std::vector<Input> focus;
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    const std::optional<Input> input = classify_event(event);
    const bool focus_change =
        input && (input->kind == InputKind::FocusGained || input->kind == InputKind::FocusLost);
    if (input && !focus_change) break;
    SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (focus_change) focus.push_back(*input);
  }
  return focus;
}

std::optional<int> direction_for_key(SDL_Keycode key) {
  switch (key) {
    case SDLK_LEFT:
    case SDLK_a:
      return -1;
    case SDLK_UP:
    case SDLK_w:
      return 0;
    case SDLK_RIGHT:
    case SDLK_d:
      return 1;
    default:
      return std::nullopt;
  }
}

}  // namespace zelvane
