#!/usr/bin/env bash
# Builds the driver and runs every test. With CI=true the tests run a second
# time under AddressSanitizer and UndefinedBehaviorSanitizer, every fuzz
# target runs for a short budget (FUZZ_TIME seconds each, default 20), every
# test runs again under ThreadSanitizer, and the
# benchmarks run once in a short mode.
set -euo pipefail
cd "$(dirname "$0")/.."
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
