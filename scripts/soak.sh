#!/usr/bin/env bash
# The soak: builds the sanitizer build and runs the whole game headless for
# SOAK_MINUTES (default 10) of random key presses across every screen, under
# AddressSanitizer and UndefinedBehaviorSanitizer, on SDL's dummy drivers.
# It passes when no sanitizer reports anything and the resident size at the
# end is within SOAK_SLACK_MB (default 8) of the size after the first minute,
# each taken as the lowest of the samples over 30 s (the size swings by
# megabytes from moment to moment; what the game holds for good is the floor
# of those swings).
# SOAK_SEED (default 1) picks the session; the same seed replays it.
# On demand only: not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${SOAK_MINUTES:-10}"
seed="${SOAK_SEED:-1}"
slack="${SOAK_SLACK_MB:-8}"
jobs="${JOBS:-$(nproc)}"
build="${SANITIZE_BUILD:-build-sanitize}"

bash scripts/setup.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZELVANE_SANITIZE=ON -DZELVANE_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target zelvane_soak

seconds=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 }')
warm_up=$(( seconds < 240 ? seconds / 4 : 60 ))
log="$build/soak.log"
echo "Soaking for ${seconds}s (seed $seed); log in $log"
# AddressSanitizer keeps freed memory for itself: a small quarantine, still
# enough to catch a use soon after a free, and free memory handed back to the
# system twice a second keep the resident size a measure of what the game
# holds. Leaks are reported at the end.
status=0
env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  SPEECHD_ADDRESS=unix_socket:/nonexistent/zelvane-soak.sock SPEECHD_CMD=/bin/false \
  ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:allocator_release_to_os_interval_ms=500:halt_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  "$build/tests/zelvane_soak" "$seconds" "$seed" "$warm_up" "$slack" >/dev/null 2>"$log" || status=$?
grep '^soak:' "$log" | tail -n 8
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
  echo "Soak FAILED: a sanitizer report, see $log"
  grep -m 5 -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "Soak FAILED: exit status $status (resident size grew, or the game failed), see $log"
  tail -n 20 "$log"
  exit 1
fi
echo "Soak passed."
