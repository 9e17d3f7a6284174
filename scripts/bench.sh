#!/usr/bin/env bash
# Runs every benchmark of the given build folder and prints its figures.
set -euo pipefail
build="${1:-build}"
# shellcheck source=scripts/headless_env.sh
source "$(dirname "$0")/headless_env.sh"
shopt -s nullglob
for exe in "$build"/bench/*_bench; do
  echo "== $(basename "$exe")"
  "$exe"
done
# The game's speech heard on a real speech service: scripts that run the
# built game as the end-to-end tests do, with the tests' speech peer.
for script in "$(dirname "$0")"/../bench/*_bench.py; do
  name=$(basename "$script" .py)
  echo "== $name"
  if [ ! -x "$build/zelvane" ] || [ ! -x "$build/tests/e2e_ssip_peer" ]; then
    echo "not measured: $build has no zelvane or tests/e2e_ssip_peer (the end-to-end tests are off)"
    continue
  fi
  PYTHONDONTWRITEBYTECODE=1 python3 "$script" --game "$build/zelvane" --peer "$build/tests/e2e_ssip_peer" --work "$build/bench-work/$name"
done
