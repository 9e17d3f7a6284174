/*
 * Reads time from steady_clock and draws random numbers from one seeded engine per Random, so the
 * same seed and order of calls repeats a sequence.
 */
#include "app/seams.hpp"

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
    // A frame that took 10 ms sleeps about 6.7 ms more; one that took 20 ms does not sleep, and
    // since last_frame_ is then read afresh, the lost time is not caught up.
    const double due = last_frame_ + kFrameSeconds;
    const double current = now();
    if (current < due) sleep(due - current);
    last_frame_ = now();
  }

 private:
  double last_frame_ = 0.0;
};

}  // namespace

std::unique_ptr<Clock> make_system_clock() { return std::make_unique<SystemClock>(); }

Random Random::unseeded() {
  std::random_device device;
  const std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  return Random(seed);
}

double Random::unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); }

double Random::between(double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(engine_);
}

std::size_t Random::index(std::size_t size) {
  // Both bounds are inclusive, hence size - 1.
  return std::uniform_int_distribution<std::size_t>(0, size - 1)(engine_);
}

}  // namespace zelvane
