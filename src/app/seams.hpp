#pragma once
// The seams through which the game meets time and chance, so that a test can
// drive a whole run frame by frame on a fake clock with a seeded generator.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace zelvane {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in seconds; only differences between readings matter.
  virtual double now() = 0;
  // Blocks for the given number of seconds (a fake clock just advances).
  virtual void sleep(double seconds) = 0;
  // The frame clock: returns once at least 1/60 s has passed since the
  // previous call, so a loop calling it once per frame runs at most 60
  // frames a second.
  virtual void frame_wait() = 0;
};

// The real clock: steady_clock for readings, a thread sleep for waits.
std::unique_ptr<Clock> make_system_clock();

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
