#pragma once
// The seam through which the game meets chance: one generator, seeded by a
// test for a repeatable run.
#include <cstddef>
#include <cstdint>
#include <random>

namespace zelvane {

// The game's one pseudo-random generator.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // Seeded from the system's entropy source, so every start differs.
  static Random unseeded();

  // A uniform real in [0, 1).
  double unit();
  // A uniform real between low and high.
  double between(double low, double high);
  // A uniform index into a list of the given size (size > 0).
  std::size_t index(std::size_t size);

 private:
  std::mt19937_64 engine_;
};

}  // namespace zelvane
