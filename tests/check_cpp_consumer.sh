#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_cpp_consumer.sh INCLUDE SOURCE COMPILER...: each compiler compiles a
# consumer of rvkec.hpp found with -I (not -isystem, so the header's own code
# is warned about as the consumer's is) under -Wall -Wextra -Wpedantic
# -Wconversion -Wsign-conversion -Werror, in C++20 with exceptions on and off;
# and the header named as C++17 stops with one #error that points C users at
# rvkec.h. A compiler that is not installed is reported and left out.
set -euo pipefail
include=$1 source=$2
shift 2
status=0 compiled=0
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
strict=(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Werror)
for cxx in "$@"; do
  if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "$cxx: not installed, left out"
    continue
  fi
  for mode in -fexceptions -fno-exceptions; do
    src=$source
    if [ "$mode" = -fno-exceptions ]; then
      # The throwing forms are gone; the try_ forms and status names stay.
      src=$out/no_exceptions.cpp
      printf '#include <rvkec.hpp>\nint f(rvkec::Decoder& d, std::span<uint8_t> w) { return d.try_decode_bm(w) + rvkec::status_name(StatusOk)[0]; }\n' >"$src"
    fi
    if ! "$cxx" -std=c++20 "${strict[@]}" "$mode" -I"$include" -c "$src" -o "$out/consumer.o"; then
      echo "$cxx $mode: the consumer does not compile without a warning"
      status=1
    fi
  done
  log=$out/cxx17.log
  if printf '#include <rvkec.hpp>\n' | "$cxx" -std=c++17 -I"$include" -x c++ -c - -o "$out/cxx17.o" 2>"$log"; then
    echo "$cxx -std=c++17: rvkec.hpp compiled"
    status=1
  elif [ "$(grep -c 'error:' "$log")" -ne 1 ] || ! grep -q 'needs C++20.*rvkec\.h' "$log"; then
    echo "$cxx -std=c++17: not the one #error naming C++20 and rvkec.h:"
    cat "$log"
    status=1
  fi
  compiled=$((compiled + 1))
done
[ "$compiled" -gt 0 ] || { echo "no compiler found"; exit 1; }
exit $status
