// The soak: the whole game, headless, fed random key presses for a given
// wall time on a scripted clock, so that game time runs as fast as the
// machine allows and the same seed replays the same session. When the game
// ends (Escape or Quit on the main menu, a window close), it is started
// again over the same program folder, so start-up and shutdown are soaked
// too.
//
// It reports how often each main-menu entry was chosen (proof that every
// screen was visited) and the memory after the warm-up and at the end, and
// fails when it grew by more than the allowed slack. Memory is the resident
// size, except under AddressSanitizer: there the resident size also holds
// the sanitizer's own records (a stack trace kept for good for every new
// place that allocates, the records of every thread that ever ran), which
// grow through the whole session however flat the game is, so the measure
// is the heap the game holds as the sanitizer's allocator counts it; the
// resident size is printed beside it. Both swing from moment to moment (a
// start-up loads the font and the sounds afresh), so each figure is the
// lowest of the samples taken twice a second over a window: what is held
// for good shows as the floor of those swings. Sanitizer reports end the
// process on their own.
//
// Usage: zelvane_soak [seconds] [seed] [warm-up seconds] [allowed growth in MB]

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <streambuf>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "app/text_table.hpp"
#include "app/vantrel.hpp"
#include "testkit/headless.hpp"

namespace {

namespace fs = std::filesystem;
using zelvane::testing::push_close;
using zelvane::testing::push_echo;
using zelvane::testing::push_key;
using zelvane::testing::push_key_up;
using zelvane::testing::push_mouse_click;

struct Options {
  double seconds = 600.0;
  std::uint64_t seed = 1;
  double warm_up = 60.0;
  double window = 30.0;  // seconds over which each resident figure is taken
  double slack_mb = 8.0;
};

// Resident set size of this process in kB, from /proc/self/status.
long resident_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The bytes the program has allocated and not freed, as AddressSanitizer's
// allocator counts them (what the game holds, without the sanitizer's own
// bookkeeping); -1 in a build without it.
long live_heap_kb() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  return -1;
#endif
}

// Counts the lines "{entry} selected" of the main menu in every language as
// they pass through standard output, keeping nothing else.
class ChoiceCounter : public std::streambuf {
 public:
  ChoiceCounter() {
    const std::array<std::pair<const char*, const char*>, 5> entries = {{{"Start Game", "start_game"},
                                                                         {"Shop", "shop"},
                                                                         {"Settings", "settings"},
                                                                         {"How to Play", "how_to_play"},
                                                                         {"Quit", "quit"}}};
    for (const auto& language : zelvane::LANGUAGES) {
      for (const auto& [id, key] : entries) {
        const std::string shown = zelvane::lookup_text(language, key);
        lines_[zelvane::lookup_text(language, "selected", {{"item", shown}})] = id;
      }
    }
  }
  std::map<std::string, long> counts;
  long lines = 0;

 protected:
  int overflow(int c) override {
    if (c == '\n') {
      ++lines;
      const auto found = lines_.find(line_);
      if (found != lines_.end()) ++counts[found->second];
      line_.clear();
    } else if (c != EOF && line_.size() < 4096) {
      line_.push_back(static_cast<char>(c));
    }
    return c;
  }

 private:
  std::map<std::string, std::string> lines_;
  std::string line_;
};

// The game's frame clock: 1/60 s of game time per frame, in no wall time.
// Between frames it pushes random input, more key presses than anything
// else, Escape and window closes rarely enough that the screens behind the
// main menu get their share. It also watches the wall clock: it samples the
// resident size for the two windows, and when the time is up it closes the
// window for good.
class SoakClock : public zelvane::Clock {
  using WallClock = std::chrono::steady_clock;

 public:
  SoakClock(const Options& options, const ChoiceCounter& counter)
      : options_(options), counter_(counter), rng_(options.seed) {}

  double now() override { return time_; }
  void sleep(double seconds) override {
    if (seconds > 0.0) time_ += seconds;
  }
  void frame_wait() override {
    time_ += 1.0 / 60.0;
    ++frames;
    if (finished) return;
    watch_wall_clock();
    if (finished) {
      push_close();
    } else if (chance(0.25)) {
      push_random_input();
    }
  }

  double elapsed() const { return std::chrono::duration<double>(WallClock::now() - start_).count(); }

  bool finished = false;
  long frames = 0;
  long starts = 0;
  // The lowest samples in the window after the warm-up and in the last one.
  struct Lowest {
    long warm_kb = -1;
    long end_kb = -1;
    double growth_mb() const { return static_cast<double>(end_kb - warm_kb) / 1024.0; }
  };
  Lowest resident;
  Lowest heap;

 private:
  void watch_wall_clock() {
    const double seconds = elapsed();
    if (seconds >= next_sample_) {
      sample_resident(seconds);
      next_sample_ += 0.5;
    }
    if (seconds >= next_report_) {
      std::fprintf(stderr, "soak: %.0f s, %ld starts, %ld frames, %ld lines, resident %ld kB, live heap %ld kB\n",
                   seconds, starts, frames, counter_.lines, resident_kb(), live_heap_kb());
      next_report_ += 30.0;
    }
    if (seconds >= options_.seconds) finished = true;
  }

  void sample_resident(double seconds) {
    sample(resident, resident_kb(), seconds);
    sample(heap, live_heap_kb(), seconds);
  }

  void sample(Lowest& figure, long kb, double seconds) const {
    auto lowest = [kb](long& kept) { kept = kept < 0 ? kb : std::min(kept, kb); };
    if (seconds >= options_.warm_up && seconds < options_.warm_up + options_.window) lowest(figure.warm_kb);
    if (seconds >= options_.seconds - options_.window) lowest(figure.end_kb);
  }

  bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }

  void push_random_input() {
    static constexpr std::array<SDL_Keycode, 15> kKeys = {
        SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT,    SDLK_RETURN, SDLK_SPACE, SDLK_w,        SDLK_a,
        SDLK_s,  SDLK_d,    SDLK_TAB,  SDLK_KP_ENTER, SDLK_x,      SDLK_F1,    SDLK_BACKSPACE};
    const double roll = std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
    if (roll < 0.0003) {
      push_close();
    } else if (roll < 0.006) {
      push_key(SDLK_ESCAPE);
    } else if (roll < 0.04) {
      push_echo();
    } else if (roll < 0.06) {
      push_mouse_click();
    } else {
      const SDL_Keycode key = kKeys[std::uniform_int_distribution<std::size_t>(0, kKeys.size() - 1)(rng_)];
      if (roll < 0.10) {
        push_key(key, true);
      } else if (roll < 0.16) {
        push_key_up(key);
      } else {
        push_key(key);
      }
    }
  }

  const Options& options_;
  const ChoiceCounter& counter_;
  std::mt19937_64 rng_;
  const WallClock::time_point start_ = WallClock::now();
  double time_ = 1000.0;
  double next_report_ = 30.0;
  double next_sample_ = 0.0;
};

Options parse_options(int argc, char** argv) {
  Options options;
  if (argc > 1) options.seconds = std::stod(argv[1]);
  if (argc > 2) options.seed = std::stoull(argv[2]);
  options.warm_up = std::min(60.0, options.seconds / 4.0);
  options.window = std::min(30.0, options.seconds / 4.0);
  if (argc > 3) options.warm_up = std::stod(argv[3]);
  if (argc > 4) options.slack_mb = std::stod(argv[4]);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  zelvane::testing::use_headless_environment();
  const Options options = parse_options(argc, argv);
  const zelvane::testing::TempDir folder("zelvane-soak");
  const fs::path& root = folder.path();
  zelvane::testing::add_fallback_tones(root);
  ChoiceCounter counter;
  std::streambuf* const real_stdout = std::cout.rdbuf(&counter);
  auto clock = std::make_shared<SoakClock>(options, counter);

  while (!clock->finished) {
    zelvane::Vantrel game(
        zelvane::testing::headless_platform(root, options.seed + static_cast<std::uint64_t>(clock->starts), clock));
    ++clock->starts;
    game.run();
  }

  std::cout.rdbuf(real_stdout);
  std::fprintf(stderr, "soak: %.0f s, %ld starts, %ld frames, %ld lines spoken\n", clock->elapsed(), clock->starts,
               clock->frames, counter.lines);
  for (const char* id : {"Start Game", "Shop", "Settings", "How to Play", "Quit"}) {
    std::fprintf(stderr, "soak: chosen %-12s %ld times\n", id, counter.counts[id]);
  }
  std::fprintf(stderr, "soak: resident (lowest over %.0f s) after warm-up %ld kB, at the end %ld kB, growth %.1f MB\n",
               options.window, clock->resident.warm_kb, clock->resident.end_kb, clock->resident.growth_mb());
  const bool sanitized = live_heap_kb() >= 0;
  if (sanitized) {
    std::fprintf(stderr, "soak: live heap (lowest over %.0f s) after warm-up %ld kB, at the end %ld kB, growth %.1f MB\n",
                 options.window, clock->heap.warm_kb, clock->heap.end_kb, clock->heap.growth_mb());
  }
  const SoakClock::Lowest& measure = sanitized ? clock->heap : clock->resident;
  std::fprintf(stderr, "soak: %s growth %.1f MB, allowed %.1f MB\n", sanitized ? "live heap" : "resident",
               measure.growth_mb(), options.slack_mb);
  return measure.warm_kb > 0 && measure.end_kb > 0 && measure.growth_mb() <= options.slack_mb ? 0 : 1;
}
