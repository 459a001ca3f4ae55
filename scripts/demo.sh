#!/usr/bin/env bash
# Builds what the demo needs (the library, the simulated boards, the demo)
# and runs it on the simulated boards. The build's progress goes into
# build/demo-build.log, shown only when the build fails; further arguments
# go to the demo (a configuration file, relative to the working directory).
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/deps.sh demo
mkdir -p build
log=build/demo-build.log
# Without the tests and benchmarks: the configure step then needs neither
# GoogleTest, Google Benchmark nor libpri. JOBS=n limits the build's parallelism.
if ! { cmake -S . -B build -G Ninja -DVXQ_BUILD_TESTS=OFF -DVXQ_BUILD_BENCH=OFF &&
  cmake --build build -j "${JOBS:-$(nproc)}" --target vxqdemo; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo build failed; the full output is in $root/$log" >&2
  exit 1
fi
cd "$here"
exec "$root/build/bin/vxqdemo" "$@"
