// The soak: the whole game, headless, fed random key presses for a given
// wall time on a scripted clock, so that game time runs as fast as the
// machine allows and the same seed replays the same session. When the game
// ends (Escape or Quit on the main menu, a window close), it is started
// again over the same program folder, so start-up and shutdown are soaked
// too.
//
// It reports how often each main-menu entry was chosen (proof that every
// screen was visited) and the resident size after the warm-up and at the
// end, and fails when the size grew by more than the allowed slack. The
// resident size swings by megabytes from moment to moment (a start-up loads
// the font and the sounds afresh), so each of the two figures is the lowest
// of the samples taken twice a second over a window: what the game holds
// for good shows as the floor of those swings. Sanitizer reports end the
// process on their own.
//
// Usage: zelvane_soak [seconds] [seed] [warm-up seconds] [allowed growth in MB]
#include <stdlib.h>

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

#include "app/text_table.hpp"
#include "app/vantrel.hpp"
#include "audio/tone.hpp"
#include "support/test_game.hpp"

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
  long warm_kb = -1;  // lowest resident size in the window after the warm-up
  long end_kb = -1;   // lowest in the last window

 private:
  void watch_wall_clock() {
    const double seconds = elapsed();
    if (seconds >= next_sample_) {
      sample_resident(seconds);
      next_sample_ += 0.5;
    }
    if (seconds >= next_report_) {
      std::fprintf(stderr, "soak: %.0f s, %ld starts, %ld frames, %ld lines, resident %ld kB\n", seconds, starts,
                   frames, counter_.lines, resident_kb());
      next_report_ += 30.0;
    }
    if (seconds >= options_.seconds) finished = true;
  }

  void sample_resident(double seconds) {
    const long kb = resident_kb();
    auto lowest = [kb](long& figure) { figure = figure < 0 ? kb : std::min(figure, kb); };
    if (seconds >= options_.warm_up && seconds < options_.warm_up + options_.window) lowest(warm_kb);
    if (seconds >= options_.seconds - options_.window) lowest(end_kb);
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

fs::path make_program_folder() {
  std::string pattern = (fs::temp_directory_path() / "zelvane-soak-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path root = pattern;
  fs::create_directories(root / "assets" / "sounds");
  zelvane::generate_fallbacks(root / "assets" / "sounds");
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const Options options = parse_options(argc, argv);
  const fs::path root = make_program_folder();
  ChoiceCounter counter;
  std::streambuf* const real_stdout = std::cout.rdbuf(&counter);
  auto clock = std::make_shared<SoakClock>(options, counter);

  while (!clock->finished) {
    zelvane::Platform platform;
    platform.root = root;
    platform.clock = clock;
    platform.seed = options.seed + static_cast<std::uint64_t>(clock->starts);
    platform.speech = zelvane::SpeechFactory{};
    platform.download.base_url = "https://127.0.0.1:9";  // nothing listens: refused at once
    platform.download.timeout_seconds = 2;
    zelvane::Vantrel game(std::move(platform));
    ++clock->starts;
    game.run();
  }

  std::cout.rdbuf(real_stdout);
  std::error_code ec;
  fs::remove_all(root, ec);
  std::fprintf(stderr, "soak: %.0f s, %ld starts, %ld frames, %ld lines spoken\n", clock->elapsed(), clock->starts,
               clock->frames, counter.lines);
  for (const char* id : {"Start Game", "Shop", "Settings", "How to Play", "Quit"}) {
    std::fprintf(stderr, "soak: chosen %-12s %ld times\n", id, counter.counts[id]);
  }
  const double growth_mb = static_cast<double>(clock->end_kb - clock->warm_kb) / 1024.0;
  std::fprintf(stderr,
               "soak: resident (lowest over %.0f s) after warm-up %ld kB, at the end %ld kB, growth %.1f MB "
               "(allowed %.1f)\n",
               options.window, clock->warm_kb, clock->end_kb, growth_mb, options.slack_mb);
  return clock->warm_kb > 0 && clock->end_kb > 0 && growth_mb <= options.slack_mb ? 0 : 1;
}
