#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_multiarch.sh SOURCE_DIR BUILD_DIR [CMAKE_OPTION...]: configures
# BUILD_DIR as a distribution would (prefix /usr, libdir
# lib/x86_64-linux-gnu, the libraries and headers alone), installs it once
# into a staging root (DESTDIR) and once into another prefix, and from each
# builds and runs a C and a C++ consumer through pkg-config and checks that
# pkg-config's directories are the tree's own. With -DRVKEC_GLIBC_HWCAPS=ON
# -DRVKEC_SIMD=OFF among the options it also runs check_hwcaps.sh on each
# (the test command checks the levels on the Debian packages and the wheel
# instead, which build them anyway). JOBS: parallel build jobs (2).
set -euo pipefail
src=$(cd "$1" && pwd)
build=$2
shift 2
jobs=${JOBS:-2}
multiarch=lib/x86_64-linux-gnu
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check_multiarch: $*" >&2; exit 1; }

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=$multiarch \
  -DRVKEC_BUILD_TESTS=OFF -DRVKEC_BUILD_EXAMPLES=OFF -DRVKEC_BUILD_TOOLS=OFF \
  -DRVKEC_PYTHON=OFF ${RVKEC_WERROR:+-DRVKEC_WERROR=ON} "$@" >/dev/null
cmake --build "$build" -j "$jobs" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; fail "build failed"; }
DESTDIR="$tmp/root" cmake --install "$build" >/dev/null
cmake --install "$build" --prefix "$tmp/other" >/dev/null

for prefix in "$tmp/root/usr" "$tmp/other"; do
  libdir=$prefix/$multiarch
  echo "== pkg-config from $libdir"
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  for pair in libdir:"$libdir" includedir:"$prefix/include"; do
    got=$(pkg-config --variable="${pair%%:*}" rvkecp8)
    [ "$(readlink -f "$got")" = "$(readlink -f "${pair#*:}")" ] || fail "${pair%%:*} is $got, not ${pair#*:}"
  done
  [ "$(pkg-config --modversion rvkecp8)" = 7.0.0 ] || fail "pkg-config --modversion: $(pkg-config --modversion rvkecp8)"
  # shellcheck disable=SC2046 # pkg-config's words
  cc -std=c99 -Wall -Werror "$src/tests/consumer/prog.c" -o "$tmp/prog" $(pkg-config --cflags --libs rvkecp8)
  # shellcheck disable=SC2046
  c++ -std=c++20 -Wall -Wextra -Werror -pedantic "$src/tests/consumer/prog_cpp.cpp" -o "$tmp/prog_cpp" \
    $(pkg-config --cflags --libs rvkecp8)
  LD_LIBRARY_PATH=$libdir "$tmp/prog"
  LD_LIBRARY_PATH=$libdir "$tmp/prog_cpp"
  if [ -d "$libdir/glibc-hwcaps" ]; then
    "$here/check_hwcaps.sh" "$libdir"
  fi
done
