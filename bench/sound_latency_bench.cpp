// Figures of the sound path: how long from a key press entering the event
// queue to the first audible sample of its answer in the mixer's output, in
// a menu and in a run, and how much memory the decoded sound bank holds.
// Prints figures; nothing passes or fails here.
#include <benchmark/benchmark.h>

#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/vantrel.hpp"
#include "audio/mixer.hpp"
#include "run_player.hpp"
#include "testkit/test_game.hpp"

namespace {

using zelvane::SoundBank;
using zelvane::testing::TempDir;
using zelvane::testing::TestGame;
using SteadyClock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int kBufferFrames = 512;

// Watches the mixer's finished output, on the audio thread, for the first
// audible frame after it is armed; at_ns then holds when that frame is due
// out: the time of its buffer's mixing plus its place in the buffer.
// last_audible_ns is when the latest buffer holding any sound was mixed.
struct FirstAudibleFrame {
  std::atomic<bool> armed{false};
  std::atomic<long long> at_ns{0};
  std::atomic<long long> last_audible_ns{0};
};

long long ns_since_epoch(SteadyClock::time_point when) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

void SDLCALL watch_output(void* udata, Uint8* stream, int len) {
  auto* watch = static_cast<FirstAudibleFrame*>(udata);
  const auto mixed = SteadyClock::now();
  const auto* samples = reinterpret_cast<const Sint16*>(stream);
  const auto* audible = std::find_if(samples, samples + len / 2, [](Sint16 sample) { return sample != 0; });
  if (audible == samples + len / 2) return;
  watch->last_audible_ns = ns_since_epoch(mixed);
  if (!watch->armed.load() || watch->at_ns.load() != 0) return;
  const auto frame = (audible - samples) / 2;
  const auto offset = std::chrono::duration<double>(static_cast<double>(frame) / kRate);
  watch->at_ns = ns_since_epoch(mixed + std::chrono::duration_cast<SteadyClock::duration>(offset));
}

bool wait_for(const std::atomic<long long>& value) {
  const auto deadline = SteadyClock::now() + std::chrono::seconds(2);
  while (value.load() == 0) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

long long now_ns() { return ns_since_epoch(SteadyClock::now()); }

// The median and the spread of the measured times, in milliseconds, as
// counters beside the benchmark's mean.
void count_spread(benchmark::State& state, std::vector<double> seconds) {
  if (seconds.empty()) return;
  std::sort(seconds.begin(), seconds.end());
  const auto at = [&](double fraction) {
    return 1000.0 * seconds[static_cast<std::size_t>(fraction * static_cast<double>(seconds.size() - 1) + 0.5)];
  };
  state.counters["median_ms"] = at(0.5);
  state.counters["min_ms"] = at(0.0);
  state.counters["p90_ms"] = at(0.9);
  state.counters["max_ms"] = at(1.0);
}

constexpr int kPhases = 10;  // places in a frame where a key arrives
constexpr auto kFramePeriod = std::chrono::microseconds(16667);

// Down then Escape in the main-menu list of a game on the real clock, as
// when played: the menu sleeps until an event comes. A player thread pushes
// Down at a place that walks across a 60 Hz frame period (where a menu that
// paced frames would have kept the key waiting), and the clock starts then:
// the figure holds the wake-up, the handling and "tick" reaching the
// output. Escape follows once the tick is heard and leaves the menu.
void BM_KeyPressToFirstSample(benchmark::State& state) {
  TempDir folder("zelvane-latency-bench");
  zelvane::testing::add_fallback_tones(folder.path());
  zelvane::Vantrel game(zelvane::testing::headless_platform(folder.path(), 1));
  if (!zelvane::mixer_is_open()) {
    state.SkipWithError("no audio device");
    return;
  }
  FirstAudibleFrame watch;
  Mix_SetPostMix(watch_output, &watch);
  const auto items = game.menu_items();
  int iteration = 0;
  std::vector<double> measured;
  for (auto _ : state) {
    watch.at_ns = 0;
    watch.armed = true;
    const auto phase = kFramePeriod * (iteration++ % kPhases) / kPhases;
    std::atomic<long long> pushed_ns{0};
    std::thread player([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100) + phase);  // the menu is up and looping
      pushed_ns = now_ns();
      zelvane::testing::push_key(SDLK_DOWN);
      wait_for(watch.at_ns);
      zelvane::testing::push_key(SDLK_ESCAPE);
    });
    game.menu("Bench", items);
    player.join();
    if (watch.at_ns.load() == 0) {
      state.SkipWithError("the sound never reached the output");
      break;
    }
    watch.armed = false;
    measured.push_back(static_cast<double>(watch.at_ns.load() - pushed_ns.load()) * 1e-9);
    state.SetIterationTime(measured.back());
    Mix_HaltChannel(-1);
  }
  Mix_SetPostMix(nullptr, nullptr);
  count_spread(state, measured);
  state.counters["buffer_ms"] = 1000.0 * kBufferFrames / kRate;
  state.counters["frame_ms"] = 1000.0 / 60.0;
}
BENCHMARK(BM_KeyPressToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The sounds of a run as its listener reports them on the game thread:
// every sound's name in order, and the live cue (its latest announcement),
// forgotten once a success or fail sound settles it.
class RunSounds {
 public:
  void played(const zelvane::PlayedSound& sound) {
    std::lock_guard lock(mutex_);
    names_.push_back(sound.name);
    if (zelvane::bench::is_cue(sound)) {
      live_cue_ = sound;
    } else if (sound.name == "success" || sound.name == "fail") {
      live_cue_.reset();
    }
    changed_.notify_all();
  }
  std::optional<zelvane::PlayedSound> wait_for_cue() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return live_cue_.has_value(); });
    return live_cue_;
  }
  void wait_until_settled() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(3), [&] { return !live_cue_.has_value(); });
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return names_.size();
  }
  // Whether the first sound played from the given count on was this one.
  bool first_from_was(std::size_t from, const std::string& name) {
    std::lock_guard lock(mutex_);
    return names_.size() > from && names_[from] == name;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> names_;
  std::optional<zelvane::PlayedSound> live_cue_;
};

// Waits until the output has held no sound for three mixer buffers, all
// mixed since the wait began: a sound started just before it may not have
// reached the output yet.
void wait_for_silence(const FirstAudibleFrame& watch) {
  constexpr long long kQuietNs = 3LL * 1000000000LL * kBufferFrames / kRate;
  const long long began_ns = now_ns();
  const auto deadline = SteadyClock::now() + std::chrono::seconds(2);
  while (now_ns() - std::max(began_ns, watch.last_audible_ns.load()) < kQuietNs &&
         SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

constexpr int kAnswers = 50;

// An answer key in a run on the real clock, to the first audible sample of
// its "success". The player hears each cue through the sound listener,
// waits until the cue's sound has died away, then presses the key that
// answers it rightly at a place walking across a 60 Hz frame period: the
// figure holds the wait for the run's next frame, the handling and the
// sound reaching the output. An answer counts only when its success was
// the first sound started since the output was last heard silent (a
// repetition of the cue or a miss coming first would be heard first); the
// others are counted as "dropped". All answers are taken in one run, ended by Escape;
// the iteration's time is their median.
void BM_AnswerKeyToFirstSample(benchmark::State& state) {
  TempDir folder("zelvane-latency-bench");
  zelvane::testing::add_fallback_tones(folder.path());
  zelvane::Vantrel game(zelvane::testing::headless_platform(folder.path(), 1));
  if (!zelvane::mixer_is_open()) {
    state.SkipWithError("no audio device");
    return;
  }
  FirstAudibleFrame watch;
  Mix_SetPostMix(watch_output, &watch);
  RunSounds sounds;
  game.sound->set_listener([&](const zelvane::PlayedSound& sound) { sounds.played(sound); });
  std::vector<double> measured;
  int dropped = 0;
  std::thread player([&] {
    for (int attempt = 0; static_cast<int>(measured.size()) < kAnswers && attempt < 4 * kAnswers; ++attempt) {
      const auto cue = sounds.wait_for_cue();
      if (!cue) break;
      // A sound started while waiting (the cue's second announcement in its
      // first frame, a repetition) may not be heard yet: wait again.
      std::size_t mark = 0;
      for (int wait = 0; wait < 5 && (wait == 0 || sounds.count() != mark); ++wait) {
        mark = sounds.count();
        wait_for_silence(watch);
      }
      watch.at_ns = 0;
      watch.armed = true;
      std::this_thread::sleep_for(kFramePeriod * (attempt % kPhases) / kPhases);
      const long long pushed_ns = now_ns();
      zelvane::testing::push_key(zelvane::bench::right_answer(*cue));
      const bool heard = wait_for(watch.at_ns);
      watch.armed = false;
      sounds.wait_until_settled();
      if (heard && watch.at_ns.load() > pushed_ns && sounds.first_from_was(mark, "success")) {
        measured.push_back(static_cast<double>(watch.at_ns.load() - pushed_ns) * 1e-9);
      } else {
        ++dropped;
      }
    }
    zelvane::testing::push_key(SDLK_ESCAPE);
  });
  {
    zelvane::bench::QuietTranscript quiet;
    game.play_game();
  }
  player.join();
  Mix_SetPostMix(nullptr, nullptr);
  game.sound->set_listener(nullptr);
  if (measured.empty()) {
    state.SkipWithError("no answer reached the output");
    return;
  }
  std::vector<double> ordered = measured;
  std::sort(ordered.begin(), ordered.end());
  for (auto _ : state) state.SetIterationTime(ordered[ordered.size() / 2]);
  count_spread(state, measured);
  state.counters["answers"] = static_cast<double>(measured.size());
  state.counters["dropped"] = dropped;
  state.counters["buffer_ms"] = 1000.0 * kBufferFrames / kRate;
  state.counters["frame_ms"] = 1000.0 / 60.0;
}
BENCHMARK(BM_AnswerKeyToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A pack-like folder: one 0.4 s stereo Ogg file per needle that the twelve
// keys look for first, made with sox, so the bank decodes twelve distinct
// files instead of the six short fallback tones.
void make_pack(const std::filesystem::path& sounds) {
  std::filesystem::create_directories(sounds);
  for (const char* stem : {"click", "confirmation", "error", "open", "maximize", "disable", "pluck", "glass",
                           "scratch", "bong", "glitch", "switch"}) {
    const auto path = sounds / (std::string(stem) + "_001.ogg");
    const std::string command = "sox -n -r 44100 -c 2 '" + path.string() + "' synth 0.4 sine 660 2>/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sox failed");
  }
}

// Construction of the bank over a folder (decoding included), and the bytes
// of decoded samples it then holds: arg 0 the six fallback tones, arg 1 a
// pack-like folder.
void BM_DecodedBankMemory(benchmark::State& state) {
  TestGame game;
  if (!zelvane::mixer_is_open()) {
    state.SkipWithError("no audio device");
    return;
  }
  TempDir pack;
  const bool pack_like = state.range(0) == 1;
  if (pack_like) make_pack(pack.path() / "assets" / "sounds");
  const auto assets = pack_like ? pack.path() / "assets" : game.root() / "assets";
  std::size_t bytes = 0;
  for (auto _ : state) {
    SoundBank bank(1.0, 1.0, assets, zelvane::testing::offline_downloads());
    bytes = bank.decoded_bytes();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["decoded_KiB"] = static_cast<double>(bytes) / 1024.0;
  state.SetLabel(pack_like ? "pack-like folder" : "six fallback tones");
}
BENCHMARK(BM_DecodedBankMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
