#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into the folder given (default build-fuzz/) and
# runs each for a fixed budget over a copy of its seed corpus, so that the
# committed corpus only grows by hand. Any finding fails the run; the input
# that caused it lands in <folder>/findings/<name>/, the output beside it.
#
#   FUZZ_TIME=20          seconds per target (-max_total_time), the default
#   FUZZ_RUNS=100000      a number of runs per target instead
#   FUZZ_TARGETS="ini"    only these targets (names as in fuzz/<name>_fuzz.cpp)
#   FUZZ_JOBS=4           targets run at once (default: half the cores)
#   FUZZ_BUILD_ONLY=1     only build the targets
#
# Arguments after the folder go to every target (for example -jobs=4).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}
shift || true

bash scripts/build.sh "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVXQ_FUZZ=ON -DVXQ_BUILD_TESTS=OFF -DVXQ_BUILD_BENCH=OFF
if [ -n "${FUZZ_BUILD_ONLY:-}" ]; then exit 0; fi
dir=$(cd "$dir" && pwd)  # absolute: a target may change its working folder during a run

if [ -n "${FUZZ_RUNS:-}" ]; then
  budget=(-runs="$FUZZ_RUNS")
else
  budget=(-max_total_time="${FUZZ_TIME:-20}")
fi

# One target's run: its own corpus copy, findings folder and working folder
# (removed afterwards: fuzzed configurations name log folders, which the
# readers create). Prints its summary; fails on a finding.
run_target() {
  local name=$1
  shift
  local corpus="$dir/fuzz-corpus/$name" findings="$dir/findings/$name"
  rm -rf "$corpus" "$findings"  # a run starts afresh: copy findings away to keep them
  mkdir -p "$corpus" "$findings"
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$corpus/"; fi
  local args=("${budget[@]}" -timeout=10 -artifact_prefix="$findings/" -print_final_stats=1)
  if [ -f "fuzz/$name.dict" ]; then args+=(-dict="$PWD/fuzz/$name.dict"); fi
  local log="$dir/findings/$name.log" failed=0 work
  work=$(mktemp -d "${TMPDIR:-/tmp}/vxq_fuzz_$name.XXXXXX")
  # The target's own folders go into its work folder too (TMPDIR).
  (cd "$work" && TMPDIR="$work" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$dir/bin/${name}_fuzz" "${args[@]}" "$@" "$corpus") >"$log" 2>&1 || failed=1
  rm -rf "$work"
  if [ "$failed" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "fuzz: $name FOUND A FAULT; input in $findings/, output in $log:"
    grep -v '^"' "$log" | tail -n 40
    return 1
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$log" | sed "s/^/fuzz: $name /"
}

# The targets run side by side, FUZZ_JOBS at a time (default: half the
# cores); each keeps its own budget, so the run lasts about a budget per
# round of jobs.
jobs_max=${FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
status=0
pids=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  echo "fuzz: $name (${budget[*]})"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do sleep 0.5; done
  run_target "$name" "$@" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit "$status"
