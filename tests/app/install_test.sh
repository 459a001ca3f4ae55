#!/usr/bin/env bash
# What an application developer meets: an installed copy in a fresh prefix,
# a C program outside the tree built against it with pkg-config (the
# library and the simulated boards), run on the installed configuration; and
# the installed demo run from another folder.
# install_test.sh <build dir> <source dir> <C compiler> <lib dir> <data dir> [extra C flags...]
set -euo pipefail
build=$1 src=$2 cc=$3 libdir=$4 datadir=$5
shift 5
extra=("$@")
work=$(mktemp -d /tmp/vxq_install_XXXXXX)
prefix=$work/prefix
export VXQ_SHM_PREFIX="vxqinst$$_"
cleanup() {
  rm -rf "$work"
  rm -f /dev/shm/"$VXQ_SHM_PREFIX"* /dev/shm/sem."$VXQ_SHM_PREFIX"* /dev/shm/evt."$VXQ_SHM_PREFIX"*
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs vxq_j8-hwsim)
mkdir "$work/app"
cp "$src/tests/app/ring_trunk.c" "$work/app/"
(cd "$work/app" && "$cc" -std=c99 -Wall -Wextra -pedantic -Werror "${extra[@]}" ring_trunk.c -o ring_trunk \
  $flags -Wl,-rpath,"$prefix/$libdir")
# Nothing of the build tree may be reached.
if readelf -d "$work/app/ring_trunk" | grep -q "$build"; then
  echo "the program refers to the build tree" >&2
  exit 1
fi
(cd "$work/app" && ./ring_trunk "$prefix/$datadir/vxq_j8/ZkConfig.ini")

mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "$prefix/bin/vxqdemo" >"$work/demo.out" 2>&1) || {
  cat "$work/demo.out" >&2
  echo "the installed demo failed" >&2
  exit 1
}
grep -q "Driver closed." "$work/demo.out"
grep -q "starting with $prefix/$datadir/vxq_j8/ZkConfig.ini" "$work/demo.out"
echo "installed demo ran from $work/elsewhere"
