#!/usr/bin/env bash
# measure.sh [RVKEC] [MiB]: the throughput of `rvkec encode` and `rvkec decode`
# on a file of random bytes (256 MiB by default), on 1, 2, 4, ... threads up
# to all processors, next to the library's own single-thread rates from
# `rvkec bench`. Decoding runs on a copy with 0.5 % of the block bytes
# damaged, scattered. Rates are MB/s (10^6 bytes) of original data; "cpu" is
# user + system time, so "per cpu-second" shows the cost per core used.
set -euo pipefail
rvkec=${1:-build/release/tools/rvkec/rvkec}
mib=${2:-256}
rvkec=$(realpath "$rvkec")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

head -c $((mib << 20)) /dev/urandom > data
bytes=$(stat -c %s data)
echo "== library, one thread (rvkec bench)"
"$rvkec" bench --size 32 --threads 1 | sed -n '/code/,/^$/p'

threads=(1)
for t in 2 4 8 16 32 64; do [ "$t" -lt "$(nproc)" ] && threads+=("$t"); done
threads+=("$(nproc)")

timed() { # label, command...: prints wall and cpu seconds and the rates
  local label=$1; shift
  local start end
  local TIMEFORMAT='%R %U %S'
  local t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  read -r wall user sys <<<"$t"
  awk -v l="$label" -v b="$bytes" -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN {
    c = u + s; printf "  %-22s %7.2f s wall %7.2f s cpu  %8.1f MB/s  %7.1f MB per cpu-second\n", l, w, c, b / 1e6 / w, b / 1e6 / c }'
}

echo "== rvkec encode, $mib MiB"
for t in "${threads[@]}"; do timed "encode -j $t" "$rvkec" encode -j "$t" data data.rvk; done

# Scattered damage: 0.5 % of the bytes between the header copies.
perl -e '
  my ($f) = @ARGV; open(my $h, "+<:raw", $f) or die; my $size = -s $f;
  srand(7); my $n = int(($size - 256) * 0.005);
  for (1 .. $n) { my $at = 128 + int(rand($size - 256)); seek($h, $at, 0); read($h, my $b, 1);
    seek($h, $at, 0); print $h chr(ord($b) ^ (1 + int(rand(255)))); }
' data.rvk

echo "== rvkec decode, $mib MiB, 0.5 % of the bytes damaged"
for t in "${threads[@]}"; do timed "decode -j $t" "$rvkec" decode -q -j "$t" data.rvk back; done
cmp -s data back && echo "  (output identical to the original)"
