#!/usr/bin/env bash
# Builds what the demo needs (the library, the simulated boards, the demo)
# and runs it on the simulated boards. The build's progress goes into
# build/demo-build.log, shown only when the build fails; further arguments
# go to the demo (a configuration file, relative to the working directory).
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/deps.sh
mkdir -p build
log=build/demo-build.log
if ! { cmake -S . -B build -G Ninja && cmake --build build -j "$(nproc)" --target vxqdemo; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "demo build failed; the full output is in $root/$log" >&2
  exit 1
fi
cd "$here"
exec "$root/build/bin/vxqdemo" "$@"
