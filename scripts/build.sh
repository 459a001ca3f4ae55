#!/usr/bin/env bash
# Configures and builds into the folder given (default build/); extra
# arguments go to cmake's configure step. JOBS=n limits the parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
