#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# measure.sh [RVKEC] [MiB] [THREADS...]: the throughput of `rvkec encode` and
# `rvkec decode` on a file of random bytes (256 MiB by default), on 1, 2, 4,
# ... threads up to all processors (or on the thread counts given), next to
# the library's own rates from `rvkec bench`: on one thread, and on as many
# threads as the run uses processors. Decoding runs on a copy with 0.5 % of
# the block bytes damaged, scattered. Rates are MB/s (10^6 bytes) of original
# data; "cpu" is user + system time, so "per cpu-second" shows the cost per
# core used. REPEAT=N runs each command N times and keeps the best run (the
# lowest CPU time; for the library, the highest rate): on a shared machine
# contention only ever adds time, so the best runs compare. TMPDIR chooses
# the file system.
set -euo pipefail
rvkec=${1:-build/release/tools/rvkec/rvkec}
mib=${2:-256}
shift $(( $# < 2 ? $# : 2 ))
repeat=${REPEAT:-1}
rvkec=$(realpath "$rvkec")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

cores=$(nproc)
if [ $# -gt 0 ]; then
  threads=("$@")
else
  threads=(1)
  for t in 2 4 8 16 32 64; do [ "$t" -lt "$cores" ] && threads+=("$t"); done
  [ "$cores" -gt 1 ] && threads+=("$cores")
fi

head -c $((mib << 20)) /dev/urandom > data
bytes=$(stat -c %s data)
echo "== library, one thread (rvkec bench)"
"$rvkec" bench --size 32 --threads 1 | sed -n '/code/,/^$/p'

# The library's RS(255,223) rates on t threads (at most one per processor),
# per thread: encoding and damaged decoding, the best of $repeat runs.
best() { sort -n | tail -1; }
declare -A libEncode libDecode
for t in 1 "${threads[@]}"; do
  n=$(( t < cores ? t : cores ))
  [ -n "${libEncode[$n]:-}" ] && continue
  encs=() decs=()
  for ((i = 0; i < repeat; i++)); do
    row=$("$rvkec" bench --size 64 --threads "$n" | sed 's/([^)]*)//g' | awk -v n="$n" '$1 == n && $4 == "MB/s" { r = $0 } END { print r }')
    read -r _ enc _ _ dec _ _ <<<"$row"
    encs+=("$enc") decs+=("$dec")
  done
  libEncode[$n]=$(printf '%s\n' "${encs[@]}" | best | awk -v n="$n" '{ printf "%.1f", $1 / n }')
  libDecode[$n]=$(printf '%s\n' "${decs[@]}" | best | awk -v n="$n" '{ printf "%.1f", $1 / n }')
done
echo "== library per thread, RS(255,223): threads, encode, decode damaged (MB/s)"
for n in $(printf '%s\n' "${!libEncode[@]}" | sort -n); do
  printf '  %3d %8s %8s\n' "$n" "${libEncode[$n]}" "${libDecode[$n]}"
done

timed() { # kind, threads, command...: the run with the lowest CPU time of $repeat
  local kind=$1 t=$2; shift 2
  local runs=() TIMEFORMAT='%R %U %S' out
  for ((i = 0; i < repeat; i++)); do
    out=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
    runs+=("$out")
  done
  local n=$(( t < cores ? t : cores ))
  local lib1 libn
  if [ "$kind" = encode ]; then lib1=${libEncode[1]}; libn=${libEncode[$n]}; else lib1=${libDecode[1]}; libn=${libDecode[$n]}; fi
  printf '%s\n' "${runs[@]}" | awk '{ print $2 + $3, $0 }' | sort -n | head -1 |
    awk -v l="$kind -j $t" -v b="$bytes" -v a="$lib1" -v p="$libn" '{
      w = $2; c = $1; r = b / 1e6 / c
      printf "  %-12s %6.2f s wall %6.2f s cpu %7.1f MB/s %7.1f MB/cpu-s  %3.0f %% of 1 thread  %3.0f %% of the library on as many\n",
        l, w, c, b / 1e6 / w, r, 100 * r / a, 100 * r / p }'
}

echo "== rvkec encode, $mib MiB"
for t in "${threads[@]}"; do timed encode "$t" "$rvkec" encode --force -j "$t" data data.rvk; done

# Scattered damage: 0.5 % of the bytes between the header copies.
perl -e '
  my ($f) = @ARGV; open(my $h, "+<:raw", $f) or die; my $size = -s $f;
  srand(7); my $n = int(($size - 256) * 0.005);
  for (1 .. $n) { my $at = 128 + int(rand($size - 256)); seek($h, $at, 0); read($h, my $b, 1);
    seek($h, $at, 0); print $h chr(ord($b) ^ (1 + int(rand(255)))); }
' data.rvk

echo "== rvkec decode, $mib MiB, 0.5 % of the bytes damaged"
for t in "${threads[@]}"; do timed decode "$t" "$rvkec" decode -q --force -j "$t" data.rvk back; done
cmp -s data back && echo "  (output identical to the original)"
