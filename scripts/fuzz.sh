#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs every one of them, through the
# CTest label "fuzz", for a bounded time over its seed corpus. FUZZ_SECONDS
# sets the time per target (default 30); JOBS how many run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
export FUZZ_SECONDS="${FUZZ_SECONDS:-30}"
jobs="${JOBS:-$(nproc)}"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVANE_FUZZ=ON -DZELVANE_TESTS=OFF -DZELVANE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz -j "$jobs"
# A target that finds a crash fails its test; ctest then shows its output,
# with the path of the input that crashed it (crash-<sha1> in build-fuzz/fuzz).
ctest --test-dir build-fuzz/fuzz -L fuzz -j "$jobs" --output-on-failure \
  --timeout "$((FUZZ_SECONDS + 300))"
