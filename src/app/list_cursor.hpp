#pragma once
// The Up/Down walk of every screen that lists entries: Down or S moves on,
// Up or W moves back, and both wrap around at the ends.
#include <cstddef>

#include "app/input.hpp"
#include "support/wrap_index.hpp"

namespace zelvane {

struct ListCursor {
  std::size_t count;
  std::size_t index = 0;

  // Moves the selection when the input is Down, S, Up or W; returns whether
  // it did, so the screen can tick and speak the new entry.
  bool follow(const Input& input) {
    int delta = 0;
    if (input.is({SDLK_DOWN, SDLK_s})) delta = 1;
    if (input.is({SDLK_UP, SDLK_w})) delta = -1;
    if (delta == 0) return false;
    index = wrap_index(static_cast<long long>(index), delta, count);
    return true;
  }
};

}  // namespace zelvane
