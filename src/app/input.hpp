#pragma once
// The keyboard and window rules that every screen shares, kept at the one
// place where SDL events enter the game.
#include <SDL.h>

#include <initializer_list>
#include <optional>
#include <vector>

namespace zelvane {

// Posted once by the settings screen's one-shot timer, 140 ms after a stereo
// or theme preview. The settings screen and the run play its echo; every
// other screen drops it.
inline constexpr Uint32 STEREO_ECHO_EVENT = SDL_USEREVENT + 9;

enum class InputKind {
  Close,  // the window was closed
  Key,    // a fresh key press (never a repeat of a held key)
  Echo,   // STEREO_ECHO_EVENT
};

struct Input {
  InputKind kind;
  SDL_Keycode key = SDLK_UNKNOWN;  // the key's symbol in the current layout

  // True for a key press of any of the given key codes.
  bool is(std::initializer_list<SDL_Keycode> keys) const;
};

// The event as the game sees it, or nothing for what the game ignores: key
// releases, the key repeat of a held key, mouse and other window events.
// Only the main Return key is Enter; the keypad's Enter is just another key.
std::optional<Input> classify_event(const SDL_Event& event);

// Takes every pending event from the queue, in arrival order, and keeps
// those that count.
std::vector<Input> take_pending_inputs();

// What a screen's reaction to one input asks of the frame loop.
enum class Reaction { Stay, Leave };

}  // namespace zelvane
