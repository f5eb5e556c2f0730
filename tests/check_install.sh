#!/usr/bin/env bash
# check_install.sh BUILD_DIR CONSUMER_DIR [TOOLCHAIN_FILE]: install the build
# to a scratch prefix, then build and run a C consumer through pkg-config and
# through find_package. For a build with a toolchain file (32-bit Linux) the
# consumer is built with the same toolchain; CC and CFLAGS name the compiler.
set -euo pipefail
build=$1 consumer=$2 toolchain=${3:-}
cc=${CC:-cc}
read -r -a cflags <<< "${CFLAGS:-}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
libdir=$(ls -d "$tmp/prefix"/lib* | head -n 1)
export PKG_CONFIG_PATH="$libdir/pkgconfig"
"$cc" "${cflags[@]}" -std=c99 -Wall -Werror "$consumer/prog.c" -o "$tmp/prog" $(pkg-config --cflags --libs --static rvkecp8)
LD_LIBRARY_PATH="$libdir" "$tmp/prog"
cmake -S "$consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} >/dev/null
cmake --build "$tmp/consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" "$tmp/consumer/prog"
