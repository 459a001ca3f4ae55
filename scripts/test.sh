#!/usr/bin/env bash
# Builds the driver and runs every test. With CI=true the tests run a second
# time under AddressSanitizer and UndefinedBehaviorSanitizer, every fuzz
# target runs for a short budget (FUZZ_TIME seconds each, default 20), every
# test runs again under ThreadSanitizer, and the
# benchmarks run once in a short mode.
#
# The suites' length is set by their tests that run one at a time (those of
# the shared default object names, each running the demo), which leave most
# cores idle; so with CI=true the next suite's build runs in the background
# at a low priority while a suite runs, and the fuzz targets run beside the
# short benchmarks at the end.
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
# The names every application shares: a run may not leave one that was not
# there before it (with CI=true the machine is the run's own, so any new
# one is this run's).
default_objects() {
  ls -A /dev/shm | grep -E '^(evt\.)?(QorCtiCfg_090622|QorCtiCfgEvent_090622|vxq_j8_load_section)$' | sort || true
}
defaults_before=$(default_objects)
bash scripts/check_includes.sh
# Each stage says how long it took, so a slow one shows in the log.
stage() {
  local name=$1 started=$SECONDS
  shift
  "$@"
  echo "test.sh: stage $name took $((SECONDS - started)) s"
}
jobs=${JOBS:-$(nproc)}
# Background work: its output goes to build/background/<name>.log, shown
# when it fails; done_background waits for it and reports its time as a
# stage.
background_dir=$PWD/build/background
declare -A background_pid
# A failing stage leaves no background work running.
trap 'kill $(jobs -pr) 2>/dev/null || true' EXIT
background() {
  local name=$1
  shift
  mkdir -p "$background_dir"
  (
    started=$SECONDS status=0
    "$@" >"$background_dir/$name.log" 2>&1 || status=$?
    echo "$((SECONDS - started))" >"$background_dir/$name.took"
    exit "$status"
  ) &
  background_pid[$name]=$!
}
done_background() {
  local name=$1 status=0
  wait "${background_pid[$name]}" || status=$?
  echo "test.sh: stage $name took $(cat "$background_dir/$name.took") s (in the background)"
  if [ "$status" -ne 0 ]; then
    echo "test.sh: $name failed ($status); its output:"
    tail -n 200 "$background_dir/$name.log"
    return "$status"
  fi
  cat "$background_dir/$name.log"
}
asan_build() { nice -n 19 bash scripts/build.sh build-asan -DVXQ_SANITIZE=ON -DVXQ_BUILD_BENCH=OFF; }
asan_tests() {
  # As under ThreadSanitizer below (if less slow): a test that races a
  # real-time peer (SIPp) and misses its moment runs once more; a second
  # failure fails the stage, and a sanitizer report fails the test itself.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" --repeat until-pass:2
}
tsan_and_fuzz_build() {
  nice -n 19 bash scripts/build.sh build-tsan -DVXQ_TSAN=ON -DVXQ_BUILD_BENCH=OFF &&
    FUZZ_BUILD_ONLY=1 nice -n 19 bash scripts/fuzz.sh build-fuzz
}
# Beside the short benchmarks: half the cores, unless FUZZ_JOBS says.
fuzz_targets() { FUZZ_TIME="${FUZZ_TIME:-20}" bash scripts/fuzz.sh build-fuzz; }
# Every test again under ThreadSanitizer: the poll thread, timers, event
# callback and log-control threads, the simulator's deliveries.
tsan_tests() {
  # Under ThreadSanitizer everything runs many times slower, and a few tests
  # that race real-time peers (libpri, the record/play pool's turn order
  # against the board thread) can miss their moment: a failed test runs once
  # more, and only a second failure fails the stage.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" --repeat until-pass:2
}
bench_short() { ./build/bin/vxq_bench --benchmark_min_time=0.01 >/dev/null; }
# With CI=true also clang for the fuzz targets, built in the background.
if [ "${CI:-}" = "true" ]; then stage deps bash scripts/deps.sh fuzz; else stage deps bash scripts/deps.sh; fi
stage build bash scripts/build.sh build -DVXQ_BUILD_TESTS=ON -DVXQ_BUILD_BENCH=ON
if [ "${CI:-}" = "true" ]; then background "asan build" asan_build; fi
stage tests ctest --test-dir build --output-on-failure -j "$jobs"
if [ "${CI:-}" = "true" ]; then
  done_background "asan build"
  background "tsan and fuzz builds" tsan_and_fuzz_build
  stage "asan tests" asan_tests
  done_background "tsan and fuzz builds"
  stage "tsan tests" tsan_tests
  # After the suites, so that they add no load to a suite's real-time tests.
  background bench bench_short
  stage fuzz fuzz_targets
  done_background bench
fi
# Every test leaves /dev/shm and the checkout as it found them.
left=$(ls -A /dev/shm | grep -E "^((evt|sem)\.)?vxqt${VXQ_TEST_RUN}_" || true)
if [ -n "$left" ]; then
  echo "test.sh: the run left these objects in /dev/shm:"
  echo "$left"
  exit 1
fi
if [ "${CI:-}" = "true" ]; then
  new_defaults=$(comm -13 <(echo "$defaults_before") <(default_objects) | grep . || true)
  if [ -n "$new_defaults" ]; then
    echo "test.sh: the run left these default-named objects in /dev/shm:"
    echo "$new_defaults"
    exit 1
  fi
fi
junk=$(comm -13 <(echo "$untracked_before") <(untracked) | grep . || true)
if [ -n "$junk" ]; then
  echo "test.sh: the run left these files in the checkout:"
  echo "$junk" | head -n 50
  exit 1
fi
