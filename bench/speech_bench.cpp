// What speech costs the game thread: bringing the facility up when no
// service listens (start-up waits on it), and handing a text over while the
// service hangs (every frame that speaks pays it).
#include <benchmark/benchmark.h>

#include <iostream>

#include "audio/speaker.hpp"
#include "audio/speech_dispatcher.hpp"
#include "testkit/ssip_peer.hpp"
#include "testkit/test_game.hpp"

namespace zelvane::testing {
namespace {

void BM_StartUpWithoutService(benchmark::State& state) {
  TempDir dir;
  SpeechdEnvironment environment{dir.path() / "nobody.sock"};
  for (auto _ : state) {
    Speaker speaker(true, 1.0, speech_dispatcher_factory());
    benchmark::DoNotOptimize(speaker.has_output());
  }
}
BENCHMARK(BM_StartUpWithoutService)->Unit(benchmark::kMillisecond);

void BM_SayWhileServiceHangs(benchmark::State& state) {
  TempDir dir;
  const auto socket = dir.path() / "hung.sock";
  SpeechdEnvironment environment{socket};
  SsipPeer peer(socket, PeerBehaviour::greeting_only);
  Speaker speaker(true, 1.0, speech_dispatcher_factory());
  // The transcript line is dropped, so only the hand-over is measured.
  std::streambuf* transcript = std::cout.rdbuf(nullptr);
  for (auto _ : state) speaker.say("Main Menu. Start Game.");
  std::cout.rdbuf(transcript);
  std::cout.clear();
  speaker.close();
}
BENCHMARK(BM_SayWhileServiceHangs)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelvane::testing
