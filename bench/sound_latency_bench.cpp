// Figures of the sound path: how long from a key press entering the event
// queue in a menu to the first audible sample in the mixer's output, and how
// much memory the decoded sound bank holds. Prints figures; nothing passes or
// fails here.
#include <benchmark/benchmark.h>

#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/vantrel.hpp"
#include "audio/mixer.hpp"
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
struct FirstAudibleFrame {
  std::atomic<bool> armed{false};
  std::atomic<long long> at_ns{0};
};

void SDLCALL watch_output(void* udata, Uint8* stream, int len) {
  auto* watch = static_cast<FirstAudibleFrame*>(udata);
  if (!watch->armed.load() || watch->at_ns.load() != 0) return;
  const auto mixed = SteadyClock::now();
  const auto* samples = reinterpret_cast<const Sint16*>(stream);
  for (int i = 0; i < len / 2; ++i) {
    if (samples[i] == 0) continue;
    const auto offset = std::chrono::duration<double>(static_cast<double>(i / 2) / kRate);
    const auto due = mixed + std::chrono::duration_cast<SteadyClock::duration>(offset);
    watch->at_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
    return;
  }
}

bool wait_for(const std::atomic<long long>& value) {
  const auto deadline = SteadyClock::now() + std::chrono::seconds(2);
  while (value.load() == 0) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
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
    state.SetIterationTime(static_cast<double>(watch.at_ns.load() - pushed_ns.load()) * 1e-9);
    Mix_HaltChannel(-1);
  }
  Mix_SetPostMix(nullptr, nullptr);
  state.counters["buffer_ms"] = 1000.0 * kBufferFrames / kRate;
  state.counters["frame_ms"] = 1000.0 / 60.0;
}
BENCHMARK(BM_KeyPressToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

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
