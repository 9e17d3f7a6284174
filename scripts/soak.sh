#!/usr/bin/env bash
# The soak: builds the sanitizer build and runs the whole game headless for
# SOAK_MINUTES (default 10) of random key presses across every screen, under
# AddressSanitizer and UndefinedBehaviorSanitizer, on SDL's dummy drivers.
# It passes when no sanitizer reports anything and memory at the end is
# within SOAK_SLACK_MB (default 8) of memory after the first minute, each the
# lowest of its samples over 30 s. Under the sanitizers memory is the heap
# the game holds (the resident size, printed too, also holds the sanitizer's
# own ever-growing records); with SOAK_SANITIZE=0 the plain build soaks and
# memory is the resident size. SOAK_SEED (default 1) picks the session; the
# same seed replays it. On demand only: not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${SOAK_MINUTES:-10}"
seed="${SOAK_SEED:-1}"
slack="${SOAK_SLACK_MB:-8}"
jobs="${JOBS:-$(nproc)}"
if [ "${SOAK_SANITIZE:-1}" = 1 ]; then
  build="${SANITIZE_BUILD:-build-sanitize}"
  flags=(-DCMAKE_BUILD_TYPE=Debug -DZELVANE_SANITIZE=ON -DZELVANE_BENCH=OFF)
else
  build="${BUILD:-build}"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi

bash scripts/setup.sh
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target zelvane_soak

seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')
warm_up=$(( seconds < 240 ? seconds / 4 : 60 ))
log="$build/soak.log"
echo "Soaking $build for ${seconds}s (seed $seed); log in $log"
# shellcheck source=scripts/headless_env.sh
source scripts/headless_env.sh
# AddressSanitizer keeps freed memory for itself: a small quarantine, still
# enough to catch a use soon after a free, and free memory handed back to the
# system twice a second. Leaks are reported at the end.
status=0
env ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:allocator_release_to_os_interval_ms=500:halt_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  "$build/tests/zelvane_soak" "$seconds" "$seed" "$warm_up" "$slack" >/dev/null 2>"$log" || status=$?
grep '^soak:' "$log" | tail -n 10
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
  echo "Soak FAILED: a sanitizer report, see $log"
  grep -m 5 -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "Soak FAILED: exit status $status (memory grew, or the game failed), see $log"
  tail -n 20 "$log"
  exit 1
fi
echo "Soak passed."
