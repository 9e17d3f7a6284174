#pragma once
// The Up/Down walk of every screen that lists entries: Down or S moves on,
// Up or W moves back, and both wrap around at the ends.
#include <cstddef>

#include "app/input.hpp"

namespace zelvane {

// index + delta wrapped into 0 .. count - 1 (count > 0), for the cycles of
// the settings and the walk of a list alike.
inline std::size_t wrap_index(long long index, long long delta, std::size_t count) {
  const auto n = static_cast<long long>(count);
  return static_cast<std::size_t>((((index + delta) % n) + n) % n);
}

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
