#!/usr/bin/env bash
# Product code never includes test code: no file outside tests/, fuzz/ and
# bench/, other than a unit test (*_test.cpp), includes a header from tests/.
# Prints the offending lines and fails when one does.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
hits=$(find . \( -path ./tests -o -path ./fuzz -o -path ./bench -o -path './build*' -o -path ./.git \) -prune -o \
         \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) ! -name '*_test.cpp' -print0 |
       xargs -0 grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](\.\./)*tests/' || true)
if [ -n "$hits" ]; then
  echo "check_includes.sh: product files include test headers (test-only code belongs under tests/):"
  echo "$hits"
  exit 1
fi
