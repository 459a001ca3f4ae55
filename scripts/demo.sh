#!/usr/bin/env bash
# Builds the driver and runs the demo on the simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build
./build/bin/vxqdemo "$@"
