#!/usr/bin/env bash
# Runs every benchmark of the given build folder and prints its figures.
set -euo pipefail
build="${1:-build}"
shopt -s nullglob
for exe in "$build"/bench/*_bench; do
  echo "== $(basename "$exe")"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    SPEECHD_ADDRESS=unix_socket:/nonexistent/zelvane-bench.sock "$exe"
done
