// The main of every Google Benchmark executable here: headless even when
// started by hand, not through scripts/bench.sh.
#include <benchmark/benchmark.h>

#include "app/vantrel.hpp"
#include "testkit/headless.hpp"

int main(int argc, char** argv) {
  // As the game does first: a speech service stand-in that goes away must
  // not end the benchmark with SIGPIPE.
  zelvane::prepare_process();
  zelvane::testing::use_headless_environment();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
