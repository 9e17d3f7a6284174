#pragma once
// The keyboard and window rules that every screen shares, kept at the one
// place where SDL events enter the game.
#include <SDL.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "support/clock.hpp"

namespace zelvane {

// Posted once by the settings screen's one-shot timer, 140 ms after a stereo
// or theme preview. The settings screen and the run play its echo; every
// other screen drops it.
inline constexpr Uint32 STEREO_ECHO_EVENT = SDL_USEREVENT + 9;

enum class InputKind {
  Close,  // the window was closed
  Key,    // a fresh key press (never a repeat of a held key)
  Echo,   // STEREO_ECHO_EVENT
  // The window gained or lost the keyboard focus. Only speech heeds it:
  // behind another window the game lets the player's other programs speak
  // first.
  FocusGained,
  FocusLost,
  // The window's picture was lost or hidden and is seen again (exposed,
  // shown, restored, resized): it must be painted afresh.
  Exposed,
};

struct Input {
  InputKind kind;
  SDL_Keycode key = SDLK_UNKNOWN;  // the key's symbol in the current layout

  // True for a key press of any of the given key codes.
  bool is(std::initializer_list<SDL_Keycode> keys) const;
};

// Takes every pending event from the queue, in arrival order, and keeps
// those that count: window closes, fresh key presses (never the repeat of a
// held key), changes of the keyboard focus, a picture to paint again and
// STEREO_ECHO_EVENT. Only the main Return key is Enter; the keypad's Enter
// is just another key.
std::vector<Input> take_pending_inputs();

// Drops the key presses (and releases) waiting in the queue, leaving window
// closes, focus changes and STEREO_ECHO_EVENT for the next screen to take.
void drop_pending_keys();

// The media library's event queue as an idle screen sleeps on it: any event
// wakes it, the ignored ones too.
class WindowEvents final : public EventQueue {
 public:
  bool pending() override;
  void wait(double seconds) override;
  // Takes the queued events that no screen answers, up to the first one
  // that a screen does (a key press, a close, the echo, a picture to paint
  // again), which stays queued: the changes of the keyboard focus among
  // them are returned in order, the rest are dropped.
  std::vector<Input> take_unanswered();
};

// The direction a key answers a cue with: Left/A -1, Up/W 0, Right/D +1;
// nothing for any other key (Down and S are not directions).
std::optional<int> direction_for_key(SDL_Keycode key);

// What a screen's reaction to one input asks of the frame loop.
enum class Reaction { Stay, Leave };

}  // namespace zelvane
