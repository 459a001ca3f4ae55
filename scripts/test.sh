#!/usr/bin/env bash
# Builds the driver and runs every test. With CI=true the tests run a second
# time under AddressSanitizer and UndefinedBehaviorSanitizer, every fuzz
# target runs for a short budget (FUZZ_TIME seconds each, default 20), every
# test runs again under ThreadSanitizer, and the
# benchmarks run once in a short mode.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tests name their shared objects with this run's tag (see
# tests/support/helper_process.h), so that the end can tell what this run
# left in /dev/shm from what other runs beside it have there.
export VXQ_TEST_RUN="${VXQ_TEST_RUN:-r$(date +%s)$$}"
untracked() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git status --porcelain --untracked-files=all | grep '^??' | sort || true
  fi
}
untracked_before=$(untracked)
bash scripts/deps.sh
bash scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$(nproc)"
if [ "${CI:-}" = "true" ]; then
  bash scripts/build.sh build-asan -DVXQ_SANITIZE=ON -DVXQ_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$(nproc)"
  bash scripts/deps.sh fuzz
  FUZZ_TIME="${FUZZ_TIME:-20}" bash scripts/fuzz.sh build-fuzz
  # Every test again under ThreadSanitizer: the poll thread, timers, event
  # callback and log-control threads, the simulator's deliveries.
  bash scripts/build.sh build-tsan -DVXQ_TSAN=ON -DVXQ_BUILD_BENCH=OFF
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -j "$(nproc)"
  ./build/bin/vxq_bench --benchmark_min_time=0.01 >/dev/null
fi
# Every test leaves /dev/shm and the checkout as it found them.
left=$(ls -A /dev/shm | grep -E "^((evt|sem)\.)?vxqt${VXQ_TEST_RUN}_" || true)
if [ -n "$left" ]; then
  echo "test.sh: the run left these objects in /dev/shm:"
  echo "$left"
  exit 1
fi
junk=$(comm -13 <(echo "$untracked_before") <(untracked) | grep . || true)
if [ -n "$junk" ]; then
  echo "test.sh: the run left these files in the checkout:"
  echo "$junk" | head -n 50
  exit 1
fi
