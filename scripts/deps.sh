#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where missing.
# With "fuzz" also clang and its libFuzzer and sanitizer runtimes, for scripts/fuzz.sh.
set -euo pipefail
# minimodem decodes the caller-ID FSK the station ring sends (an independent oracle in the tests).
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev python3 minimodem)
if [ "${1:-}" = "fuzz" ]; then packages+=(clang libclang-rt-14-dev); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  # sudo drops the environment; env passes the setting through it.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
