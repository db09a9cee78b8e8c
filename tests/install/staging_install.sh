#!/usr/bin/env bash
# Installs the build tree into a staging prefix, builds the C example against it twice,
# with pkg-config and with find_package, and stretches a WAV file with each build.
#   staging_install.sh BUILD_DIR EXAMPLE_SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 example=$2 work=$3

rm -rf "$work"
mkdir -p "$work"
prefix=$work/usr
fail() { echo "staging_install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "cmake --install failed"; }

# The public headers are installed, the private ones are not.
for header in zizededu.h status.h pv.h rtpghi.h heap.h rtdgtreal.h circularbuf.h; do
  [ -f "$prefix/include/zizededu/$header" ] || fail "include/zizededu/$header is missing"
done
for header in internal.h pv_state.h rtpghi_state.h rtpghi_order.h circularbuf_room.h; do
  [ ! -e "$prefix/include/zizededu/$header" ] || fail "the private header $header is installed"
done
soname=$(objdump -p "$prefix/lib/libzizededu.so" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libzizededu.so.0 ] || fail "libzizededu.so has soname '$soname'"
[ -f "$prefix/lib/libzizededu.a" ] || fail "libzizededu.a is missing"

# With pkg-config, as a C99 program with its warnings as errors.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cc -std=c99 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags zizededu) \
   "$example/stretch_wav.c" -o "$work/stretch_wav_pkgconfig" $(pkg-config --libs zizededu) -lm
# With the CMake package.
cmake -S "$example" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/example" >/dev/null

# Two seconds of a chord in two channels, stretched by 1.5: three seconds out, at the
# input's level, the same from both builds.
sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth 2 sine 440 sine 660 vol 0.5
LD_LIBRARY_PATH=$prefix/lib "$work/stretch_wav_pkgconfig" "$work/in.wav" "$work/pkgconfig.wav" 1.5
"$work/example/stretch_wav" "$work/in.wav" "$work/cmake.wav" 1.5
cmp "$work/pkgconfig.wav" "$work/cmake.wav" || fail "the two builds stretched differently"
frames=$(soxi -s "$work/cmake.wav")
[ "$frames" -eq 132300 ] || fail "the stretched file has $frames frames, not 132300"
level() { sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }'; }
awk -v a="$(level "$work/in.wav")" -v b="$(level "$work/cmake.wav")" \
    'BEGIN { r = b / a; if (r < 0.89 || r > 1.12) { print "level ratio " r; exit 1 } }' \
  || fail "the stretched file's level differs from the input's by more than 1 dB"
# A bad factor is refused.
if "$work/example/stretch_wav" "$work/in.wav" "$work/bad.wav" 0 2>/dev/null; then
  fail "a factor of 0 was accepted"
fi
echo "staging_install: passed"
