#!/usr/bin/env bash
# Cross-builds the tests for Windows and runs them under Wine through ctest.
#   test.sh BUILD_DIR [ctest arguments...]
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${1:-build-win64}
shift || true
JOBS=${JOBS:-2}

PREFIX=$(bash "$HERE/build_deps.sh" | tail -1)
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DZELVANE_WIN64_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DZELVANE_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"

# shellcheck source=wine_env.sh
source "$HERE/wine_env.sh" "$BUILD" "$PREFIX"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 600 "$@"
