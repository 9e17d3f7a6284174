#pragma once
// The seam through which the game meets time, so that a test can drive a
// whole run frame by frame on a fake clock.
#include <memory>

namespace zelvane {

// What an idle screen sleeps on: the window's event queue, which only the
// application's floor reaches.
class EventQueue {
 public:
  virtual ~EventQueue() = default;
  // True when an event waits to be taken.
  virtual bool pending() = 0;
  // Blocks until an event waits or the given seconds have passed, whichever
  // comes first.
  virtual void wait(double seconds) = 0;
};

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
  // A screen with nothing to do between two events sleeps here until the
  // queue holds one or the given seconds have passed, so a key is answered
  // as soon as it comes and the machine stays quiet in between. A clock
  // that only paces frames (a soak's, a benchmark's) waits one frame.
  virtual void wait_for_event(EventQueue& /*events*/, double /*seconds*/) { frame_wait(); }
};

// The real clock: steady_clock for readings, a thread sleep for waits.
std::unique_ptr<Clock> make_system_clock();

}  // namespace zelvane
