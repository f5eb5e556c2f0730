#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_install.sh BUILD_DIR CONSUMER_DIR CC TOOLCHAIN_FILE EMULATOR...
# Installs the Windows build to a scratch prefix, checks the layout (DLLs in
# bin, import libraries in lib), builds the C consumer with the mingw
# toolchain through pkg-config and through find_package, and runs both
# beside the installed DLLs under EMULATOR (Wine); the same for the C++
# consumer, compiled by CXX (the environment) and linked with its runtime
# inside the program, as the project's own programs are.
set -euo pipefail
build=$1 consumer=$2 cc=$3 toolchain=$4
shift 4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/rvkecp8-7.0.dll bin/rvkcore-7.0.dll lib/rvkecp8-7.0.lib lib/rvkcore-7.0.lib \
         include/rvkec.h include/rvkec.hpp include/rvkcore.h share/man/man3/rvkec.3 lib/pkgconfig/rvkecp8.pc lib/cmake/rvkec/rvkecConfig.cmake; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
"$cc" -std=c99 -Wall -Werror "$consumer/prog.c" -o "$prefix/bin/prog_pc.exe" $(pkg-config --cflags --libs rvkecp8)
"$@" "$prefix/bin/prog_pc.exe"
"$CXX" -std=c++20 -Wall -Wextra -Werror -pedantic -static "$consumer/prog_cpp.cpp" -o "$prefix/bin/prog_cpp_pc.exe" \
  $(pkg-config --cflags --libs rvkecp8)
"$@" "$prefix/bin/prog_cpp_pc.exe"
cmake -S "$consumer" -B "$tmp/consumer" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -Drvkec_DIR="$prefix/lib/cmake/rvkec" -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$prefix/bin" -DCMAKE_EXE_LINKER_FLAGS=-static >/dev/null
cmake --build "$tmp/consumer" >/dev/null
"$@" "$prefix/bin/prog.exe"
"$@" "$prefix/bin/prog_cpp.exe"
