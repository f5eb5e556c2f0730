#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_install.sh BUILD_DIR CONSUMER_DIR [TOOLCHAIN_FILE]: install the build
# to a scratch prefix, check that the headers and manual pages are there, then
# build and run a C and a C++ consumer through pkg-config and through
# find_package. For a build with a toolchain file (32-bit Linux) the consumers
# are built with the same toolchain; CC, CFLAGS, CXX and CXXFLAGS name the
# compilers, and RVKEC_RUN, when set, the emulator that runs their programs
# (qemu-i386 where the kernel runs no 32-bit programs).
set -euo pipefail
build=$1 consumer=$2 toolchain=${3:-}
cc=${CC:-cc} cxx=${CXX:-c++}
read -r -a cflags <<< "${CFLAGS:-}"
read -r -a cxxflags <<< "${CXXFLAGS:-}"
read -r -a run <<< "${RVKEC_RUN:-}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
libdir=$(ls -d "$tmp/prefix"/lib* | head -n 1)
for f in include/rvkec.h include/rvkec.hpp include/rvkcore.h share/man/man3/rvkec.3; do
  [ -f "$tmp/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
if [ -e "$tmp/prefix/bin/rvkec" ] && [ ! -f "$tmp/prefix/share/man/man1/rvkec.1" ]; then
  echo "not installed: share/man/man1/rvkec.1"; exit 1
fi
export PKG_CONFIG_PATH="$libdir/pkgconfig"
"$cc" "${cflags[@]}" -std=c99 -Wall -Werror "$consumer/prog.c" -o "$tmp/prog" $(pkg-config --cflags --libs --static rvkecp8)
LD_LIBRARY_PATH="$libdir" ${run[@]+"${run[@]}"} "$tmp/prog"
"$cxx" "${cxxflags[@]}" -std=c++20 -Wall -Wextra -Werror -pedantic "$consumer/prog_cpp.cpp" -o "$tmp/prog_cpp" \
  $(pkg-config --cflags --libs --static rvkecp8)
LD_LIBRARY_PATH="$libdir" ${run[@]+"${run[@]}"} "$tmp/prog_cpp"
cmake -S "$consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >/dev/null
cmake --build "$tmp/consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" ${run[@]+"${run[@]}"} "$tmp/consumer/prog"
LD_LIBRARY_PATH="$libdir" ${run[@]+"${run[@]}"} "$tmp/consumer/prog_cpp"
