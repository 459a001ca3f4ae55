#!/usr/bin/env bash
# What an application developer meets: an installed copy (a release
# install: stripped, one simulator file) in a fresh prefix, a C99 program
# outside the tree built with nothing but pkg-config's flags (the library and
# the simulated boards), run from another folder on the configuration the
# .pc files name; and the installed demo run from another folder.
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

# Installed as a release build is: stripped.
cmake --install "$build" --prefix "$prefix/" --config Release >"$work/install.log"
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs vxq_j8 vxq_j8-hwsim)
config=$(pkg-config --variable=configfile vxq_j8-hwsim)
[ "$config" = "$(pkg-config --variable=configfile vxq_j8)" ] && [ -f "$config" ] || {
  echo "configfile names no bundled configuration: $config" >&2
  exit 1
}
# Paths read plainly: no ../ and no doubled or final slash.
if grep -E '(^|[^$])\.\./|//|/( |$)' <<<"$flags $config"; then
  echo "pkg-config gives unnormalised paths: $flags $config" >&2
  exit 1
fi
# One simulator file; every other module name a link to it.
simdir=$(pkg-config --variable=simdir vxq_j8-hwsim)
files=$(find "$simdir" -maxdepth 1 -type f -name '*.so' | wc -l)
links=$(find "$simdir" -maxdepth 1 -type l -name '*.so' -lname libvxqhw_pci.so | wc -l)
if [ "$files" != 1 ] || [ "$links" != 8 ]; then
  ls -l "$simdir" >&2
  echo "expected one simulator file and eight links to it" >&2
  exit 1
fi
for f in "$prefix/$libdir/libvxq_j8.so" "$simdir/libvxqhw_pci.so" "$prefix/bin/vxqdemo"; do
  if readelf -S "$f" | grep -qE '\.symtab|\.debug_'; then
    echo "not stripped: $f" >&2
    exit 1
  fi
done

# Built with nothing but what pkg-config gives, C99.
mkdir "$work/app" "$work/run"
cp "$src/tests/app/ring_trunk.c" "$work/app/"
(cd "$work/app" && "$cc" -std=c99 -Wall -Wextra -pedantic -Werror "${extra[@]}" ring_trunk.c -o ring_trunk $flags)
# Nothing of the build tree may be reached.
if readelf -d "$work/app/ring_trunk" | grep -q "$build"; then
  echo "the program refers to the build tree" >&2
  exit 1
fi
(cd "$work/run" && "$work/app/ring_trunk" "$config")

# The README's example, built with the README's own command line, run from
# another folder: the call is answered and the second of it recorded lands
# in the working folder.
awk '/^```c$/ {on = 1; next} /^```$/ {on = 0} on' "$src/README.md" >"$work/app/ring.c"
cmdline=$(grep -A1 '^    cc -std=c99 ring.c' "$src/README.md" | sed 's/^ *//; s/\\$//' | tr -d '\n')
[ -s "$work/app/ring.c" ] && [ -n "$cmdline" ] || {
  echo "no example in the README" >&2
  exit 1
}
# The build's own C compiler in place of cc.
(cd "$work/app" && eval "\"\$cc\" ${cmdline#cc } -Wall -Wextra -pedantic -Werror ${extra[*]}")
(cd "$work/run" && "$work/app/ring" >"$work/ring.out") || {
  cat "$work/ring.out" >&2
  echo "the README's example failed" >&2
  exit 1
}
grep -q "answered a call from 5551234" "$work/ring.out" && grep -q "recording done" "$work/ring.out" || {
  cat "$work/ring.out" >&2
  exit 1
}
[ "$(soxi -s "$work/run/caller.wav")" = 8000 ] && [ "$(soxi -e "$work/run/caller.wav")" = "A-law" ] || {
  soxi "$work/run/caller.wav" >&2
  echo "the example's recording is not one second of A-law" >&2
  exit 1
}

mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "$prefix/bin/vxqdemo" >"$work/demo.out" 2>&1) || {
  cat "$work/demo.out" >&2
  echo "the installed demo failed" >&2
  exit 1
}
grep -q "Driver closed." "$work/demo.out"
grep -q "the called side received 2345, KD 3; the calling side got KB 1" "$work/demo.out"
grep -q "SIP call result: done, the called side received 159# and recorded" "$work/demo.out"
[ -s "$work/elsewhere/vxqdemo_sip_recording.wav" ]
grep -q "starting with $prefix/$datadir/vxq_j8/ZkConfig.ini" "$work/demo.out"
echo "installed demo ran from $work/elsewhere"
