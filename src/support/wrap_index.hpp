#pragma once
#include <cstddef>

namespace zelvane {

// index + delta wrapped into 0 .. count - 1 (count > 0), for the cycles of
// the settings and the walk of a list alike.
inline std::size_t wrap_index(long long index, long long delta, std::size_t count) {
  const auto n = static_cast<long long>(count);
  return static_cast<std::size_t>((((index + delta) % n) + n) % n);
}

}  // namespace zelvane
