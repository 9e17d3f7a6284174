#pragma once
// What the benchmarks' players of a run share: the key that answers a cue
// they heard, and a transcript kept out of the figures.
#include <SDL.h>

#include <iostream>
#include <streambuf>

#include "audio/sound_bank.hpp"
#include "game/cue.hpp"

namespace zelvane::bench {

// The key that answers a cue rightly: toward a signal, away from a hazard.
inline SDL_Keycode right_answer(const PlayedSound& sound) {
  const int side = lane_side(sound.pan);
  int direction = side;
  if (sound.name == "hazard") direction = side == 0 ? -1 : -side;
  if (direction < 0) return SDLK_LEFT;
  return direction == 0 ? SDLK_UP : SDLK_RIGHT;
}

// Whether a sound is a cue's announcement (its first or a repetition).
inline bool is_cue(const PlayedSound& sound) { return sound.name == "target" || sound.name == "hazard"; }

// Sends std::cout nowhere while it lives: the game's transcript would flood
// the figures. Writing to it allocates nothing, as a string buffer would.
class QuietTranscript {
 public:
  QuietTranscript() : saved_(std::cout.rdbuf(&discard_)) {}
  ~QuietTranscript() { std::cout.rdbuf(saved_); }
  QuietTranscript(const QuietTranscript&) = delete;
  QuietTranscript& operator=(const QuietTranscript&) = delete;

 private:
  struct Discard : std::streambuf {
    int overflow(int c) override { return c; }
  } discard_;
  std::streambuf* saved_;
};

}  // namespace zelvane::bench
