#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_hwcaps.sh LIBDIR: with the glibc-hwcaps builds of librvkecp8
# installed in LIBDIR (its pkg-config file in LIBDIR/pkgconfig), build
# tests/package/levels.c through pkg-config and run it once per level that
# this processor supports, the loader held to that level
# (ld.so --glibc-hwcaps-mask LEVEL): each run must load that level's file (the
# baseline: LIBDIR's own) and write the same bytes as the baseline. Each
# level's file must also hold that level's instructions and none beyond:
# no SSE4.1 in the baseline, no AVX in x86-64-v2, AVX2 in x86-64-v3, and no
# x86-64-v4 build.
set -euo pipefail
libdir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
ldso=/lib64/ld-linux-x86-64.so.2
lib=librvkecp8.so.7
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check_hwcaps: $*" >&2; exit 1; }

[ ! -e "$libdir/glibc-hwcaps/x86-64-v4" ] || fail "a build in glibc-hwcaps/x86-64-v4"
declare -A file=([baseline]="$libdir/$lib")
for level in x86-64-v2 x86-64-v3; do
  file[$level]="$libdir/glibc-hwcaps/$level/$lib"
  [ -f "${file[$level]}" ] || fail "not installed: ${file[$level]}"
done
# The instructions of each build (objdump's mnemonics): SSE4.1 as pblendvb,
# pshufb... are SSSE3; ptest, pmaxud, pblendw and pmulld are SSE4.1's own.
# AVX's three-operand forms start with v; AVX2 holds ymm integer operations.
disasm() { objdump -d --no-show-raw-insn "$1" | awk -F'\t' 'NF >= 2 {split($2, w, " "); print w[1]}' | sort -u; }
disasm "${file[baseline]}" >"$tmp/baseline.ops"
disasm "${file[x86-64-v2]}" >"$tmp/v2.ops"
objdump -d --no-show-raw-insn "${file[x86-64-v3]}" >"$tmp/v3.s"
! grep -qE '^(ptest|pblendvb|pblendw|pmulld|pmaxud|pminud|pextrb|pinsrb|pshufb|v[a-z0-9]+)$' "$tmp/baseline.ops" ||
  fail "the baseline build holds SSSE3/SSE4.1/AVX instructions"
grep -qE '^(pshufb|ptest|pblendvb|pextrb|pinsrb)$' "$tmp/v2.ops" || fail "the x86-64-v2 build holds no SSSE3/SSE4.1 instruction"
! grep -qE '^v[a-z0-9]+$' "$tmp/v2.ops" || fail "the x86-64-v2 build holds AVX instructions"
grep -qE 'v[a-z0-9]+ +.*%ymm' "$tmp/v3.s" || fail "the x86-64-v3 build holds no AVX2 instruction"
! grep -q '%zmm' "$tmp/v3.s" || fail "the x86-64-v3 build holds AVX-512 instructions"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046 # pkg-config's words
cc -std=c99 -O1 -Wall -Werror "$here/levels.c" -o "$tmp/levels" $(pkg-config --cflags --libs rvkecp8) -ldl

# What this processor supports, as the loader reports it.
supported=$("$ldso" --help | sed -n 's/^ *\(x86-64-v[0-9]\) (supported, searched)$/\1/p')
levels=(baseline)
for level in x86-64-v2 x86-64-v3; do
  grep -qx "$level" <<<"$supported" && levels+=("$level")
done
for level in "${levels[@]}"; do
  mask=$level
  [ "$level" = baseline ] && mask=none
  "$ldso" --library-path "$libdir" --glibc-hwcaps-mask "$mask" "$tmp/levels" >"$tmp/$level.out" 2>"$tmp/$level.err" ||
    { cat "$tmp/$level.err"; fail "$level: the program failed"; }
  loaded=$(head -n 1 "$tmp/$level.err")
  [ "$(readlink -f "$loaded")" = "$(readlink -f "${file[$level]}")" ] ||
    fail "$level: the loader took $loaded, not ${file[$level]}"
  cmp "$tmp/baseline.out" "$tmp/$level.out" || fail "$level: other bytes than the baseline build's"
  echo "check_hwcaps: $level: $(basename "$(dirname "$loaded")")/$lib, $(wc -c <"$tmp/$level.out") bytes as the baseline's"
done
[ ${#levels[@]} -gt 1 ] || echo "check_hwcaps: this processor supports no level above the baseline"
