#include "support/clock.hpp"

#include <chrono>
#include <thread>

namespace zelvane {
namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

class SystemClock final : public Clock {
 public:
  double now() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }

  void sleep(double seconds) override {
    if (seconds > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }

  void frame_wait() override {
    const double due = last_frame_ + kFrameSeconds;
    const double current = now();
    if (current < due) sleep(due - current);
    last_frame_ = now();
  }

  void wait_for_event(EventQueue& events, double seconds) override { events.wait(seconds); }

 private:
  double last_frame_ = 0.0;
};

}  // namespace

std::unique_ptr<Clock> make_system_clock() { return std::make_unique<SystemClock>(); }

}  // namespace zelvane
