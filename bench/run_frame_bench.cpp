// The cost of a frame of a run: a long run on a simulated 60 Hz clock, played
// by a bot that answers every cue rightly the moment it hears it, so the run
// goes on and the pressure reaches its floor. The frames run back to back,
// so their wall time also counts every time the machine ran something else
// in the middle of one; the figure to hold against the floor (which draws
// the same texts) is each frame's thread CPU time, which counts only the
// frame's own work. Prints both (median and 99th percentile, the wall time
// split into the steps before drawing and the drawing with the events), and
// the heap allocations per frame once the run is going. A micro-benchmark of
// the run's rules alone follows.
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "app/vantrel.hpp"
#include "audio/sound_bank.hpp"
#include "game/cue.hpp"
#include "game/run_state.hpp"
#include "run_player.hpp"
#include "testkit/headless.hpp"

// Every heap allocation of the process, C libraries included: malloc,
// calloc and realloc are counted here and passed on to the C library's own.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace {
unsigned long long g_allocations = 0;
}  // namespace

extern "C" void* malloc(size_t size) {
  ++g_allocations;
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  ++g_allocations;
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, size_t size) {
  ++g_allocations;
  return __libc_realloc(pointer, size);
}

namespace zelvane::bench {
namespace {

using Wall = std::chrono::steady_clock;

double micros_between(Wall::time_point from, Wall::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

// The CPU time this thread has used, in microseconds.
double thread_cpu_us() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) * 1e6 + static_cast<double>(used.tv_nsec) / 1e3;
}

// One frame's figures: wall microseconds and allocations of the steps before
// drawing (up to the draw listener) and of the drawing and events after it.
struct FrameCost {
  double steps_us = 0.0;
  double draw_us = 0.0;
  double cpu_us = 0.0;  // the thread's CPU time over the whole frame's work
  unsigned long long steps_allocations = 0;
  unsigned long long draw_allocations = 0;
};

// A 60 Hz clock in simulated time that measures the wall time and the
// allocations of the work between two frame waits. After the given number
// of frames it presses Escape, which ends the run.
class MeasuringClock : public Clock {
 public:
  explicit MeasuringClock(int frames) : frames_(frames) { costs.reserve(static_cast<std::size_t>(frames) + 8); }

  double now() override { return time_; }
  void sleep(double seconds) override { time_ += seconds; }
  void frame_wait() override {
    const auto wall = Wall::now();
    current_.draw_us = micros_between(drawn_at_, wall);
    current_.draw_allocations = g_allocations - allocations_at_draw_;
    current_.cpu_us = thread_cpu_us() - cpu_at_start_;
    costs.push_back(current_);
    time_ += 1.0 / 60.0;
    if (static_cast<int>(costs.size()) == frames_) testing::push_key(SDLK_ESCAPE);
    start_frame();
  }

  void start_frame() {
    frame_started_ = Wall::now();
    cpu_at_start_ = thread_cpu_us();
    allocations_at_start_ = g_allocations;
  }
  // Called by the draw listener: the steps before drawing are done.
  void drawing() {
    drawn_at_ = Wall::now();
    allocations_at_draw_ = g_allocations;
    current_.steps_us = micros_between(frame_started_, drawn_at_);
    current_.steps_allocations = allocations_at_draw_ - allocations_at_start_;
  }

  std::vector<FrameCost> costs;

 private:
  int frames_;
  double time_ = 1000.0;
  FrameCost current_;
  Wall::time_point frame_started_ = Wall::now();
  Wall::time_point drawn_at_ = Wall::now();
  double cpu_at_start_ = 0.0;
  unsigned long long allocations_at_start_ = 0;
  unsigned long long allocations_at_draw_ = 0;
};

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

void print_figures(const std::vector<FrameCost>& costs, std::size_t warm_up) {
  std::vector<double> total, steps, draw, cpu, allocations;
  for (std::size_t i = warm_up; i < costs.size(); ++i) {
    total.push_back(costs[i].steps_us + costs[i].draw_us);
    cpu.push_back(costs[i].cpu_us);
    steps.push_back(costs[i].steps_us);
    draw.push_back(costs[i].draw_us);
    allocations.push_back(static_cast<double>(costs[i].steps_allocations + costs[i].draw_allocations));
  }
  auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); };
  unsigned long long step_allocs = 0;
  for (std::size_t i = warm_up; i < costs.size(); ++i) step_allocs += costs[i].steps_allocations;
  std::printf("frames measured: %zu (after %zu frames of warm-up)\n", total.size(), warm_up);
  std::printf("frame CPU, whole:         median %8.1f us   p99 %8.1f us   max %8.1f us\n", percentile(cpu, 0.5),
              percentile(cpu, 0.99), percentile(cpu, 1.0));
  std::printf("frame work, whole:        median %8.1f us   p99 %8.1f us   max %8.1f us\n", percentile(total, 0.5),
              percentile(total, 0.99), percentile(total, 1.0));
  std::printf("  steps before drawing:   median %8.1f us   p99 %8.1f us\n", percentile(steps, 0.5),
              percentile(steps, 0.99));
  std::printf("  drawing and events:     median %8.1f us   p99 %8.1f us\n", percentile(draw, 0.5),
              percentile(draw, 0.99));
  std::printf("heap allocations per frame: mean %.1f   median %.0f   p99 %.0f   max %.0f\n", mean(allocations),
              percentile(allocations, 0.5), percentile(allocations, 0.99), percentile(allocations, 1.0));
  std::printf("  of them before drawing (rules, sounds, speech, status texts): mean %.2f\n",
              static_cast<double>(step_allocs) / static_cast<double>(total.size()));
}

// A whole run of the given number of frames; returns each frame's cost.
std::vector<FrameCost> long_run(int frames, long long& score_out, int& answers_out) {
  testing::TempDir folder("zelvane-bench");
  testing::add_fallback_tones(folder.path());
  auto clock = std::make_shared<MeasuringClock>(frames);
  Vantrel game(testing::headless_platform(folder.path(), 2024, clock));
  int answers = 0;
  std::string last = "start";
  game.sound->set_listener([&](const PlayedSound& sound) {
    if (is_cue(sound) && last != "target" && last != "hazard") {
      testing::push_key(right_answer(sound));
      ++answers;
    }
    last = sound.name;
  });
  game.set_draw_listener([&](const ScreenText&) { clock->drawing(); });
  clock->start_frame();
  game.play_game();
  score_out = game.progress["high_score"].get<long long>();
  answers_out = answers;
  std::vector<FrameCost> costs = std::move(clock->costs);
  game.shutdown();
  return costs;
}

// The rules of a frame alone, with a cue created, repeated and answered
// now and then: what a frame costs before any sound, speech or drawing.
void BM_RunRulesPerFrame(benchmark::State& state) {
  RunSetup setup;
  setup.started = 0.0;
  RunState run(setup);
  double now = 0.0;
  Cue cue;
  cue.kind = CueKind::Signal;
  for (auto _ : state) {
    now += 1.0 / 60.0;
    run.begin_frame(now);
    if (run.spawn_due()) {
      cue.born = cue.pulse_after = now;
      cue.deadline = now + CUE_LIFE * run.frame().difficulty;
      run.start_cue(cue);
    }
    if (run.repeat_due()) run.schedule_repeat();
    if (run.deadline_passed()) run.answer(0, RunModifiers{}, 0.5);
    benchmark::DoNotOptimize(run.frame());
  }
}
BENCHMARK(BM_RunRulesPerFrame);

}  // namespace
}  // namespace zelvane::bench

int main(int argc, char** argv) {
  zelvane::testing::use_headless_environment();
  constexpr int kFrames = 18000;  // five minutes of run at 60 frames a second
  long long score = 0;
  int answers = 0;
  std::vector<zelvane::bench::FrameCost> costs;
  {
    zelvane::bench::QuietTranscript quiet;
    costs = zelvane::bench::long_run(kFrames, score, answers);
  }
  std::printf("run of %d simulated frames: %d cues answered, score %lld\n", kFrames, answers, score);
  zelvane::bench::print_figures(costs, 120);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
