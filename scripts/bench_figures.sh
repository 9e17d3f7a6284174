#!/usr/bin/env bash
# The benchmark figures: builds the game, the floor program, the run's frame
# benchmark and the sound latency benchmark in the given build folder
# (default build), then measures each figure for the game and for the floor
# under a private Xvfb display and prints them side by side with their
# ratio. Groups of figures named after the folder (starts, quiet, frames,
# keys) are measured alone. Takes several minutes, the first start against a
# host that never answers and the interleaved pairs most of it. Needs root
# for the first start without a network (it runs in a network namespace of
# its own, so no look-up ever leaves the machine).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
jobs="${JOBS:-$(nproc)}"
bash scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target zelvane floor offline_start run_frame_bench sound_latency_bench
python3 scripts/bench_figures.py "$build" "${@:2}"
