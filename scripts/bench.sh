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
