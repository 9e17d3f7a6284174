#pragma once
// The seam through which the game meets time, so that a test can drive a
// whole run frame by frame on a fake clock.
#include <memory>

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

}  // namespace zelvane
