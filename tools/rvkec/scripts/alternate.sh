#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# alternate.sh OLD NEW [MiB]: two builds of rvkec, one after the other on the
# same core, on `rvkec protect` and the two repairs of compare-par2.sh (5 %
# of the file zeroed in one run in the middle; 0.5 % of the bytes changed at
# random), ROUNDS times (7 by default; the order of the two builds swaps every
# round), each run right after a run of NEW's `rvkec bench` on that core, so
# that every run is set against the library's single-thread rate of that
# moment for the same work: encoding for protect; the Euclidean decoder with
# 11 erasures a codeword for the lost run (the erasures a column of it
# gives: 11 or 12) and with 0.5 % scattered errors for the scattered bytes
# (the Berlekamp-Massey figures are logged too).
#
# Prints every run (wall, user and system seconds, peak KiB, the library's
# rate) and then, per build and command, the median and the best of: wall
# seconds, CPU seconds (user + system), MB/s (10^6 bytes of the original per
# wall-clock second), MB per CPU-second, and their shares of the library's
# rate (per run, then the median and the best of the shares). CORE (2 by
# default) is the core; BENCH_MB (32) the bench's --size; TMPDIR the file system.
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
mib=${3:-256}
rounds=${ROUNDS:-7}
core=${CORE:-2}
pin=(taskset -c "$core")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
head -c $((mib << 20)) /dev/urandom > pristine
bytes=$(stat -c %s pristine)
cp pristine lost
dd if=/dev/zero of=lost bs=1M seek=$((bytes / 2)) count=$((bytes / 20)) oflag=seek_bytes iflag=count_bytes \
  conv=notrunc status=none
cp pristine scattered
perl -e 'my ($f, $rate) = @ARGV; open(my $h, "+<:raw", $f) or die; my $size = -s $f; srand(7);
  for (1 .. int($size * $rate)) { my $at = int(rand($size)); seek($h, $at, 0); read($h, my $b, 1);
    seek($h, $at, 0); print $h chr(ord($b) ^ (1 + int(rand(255)))); }' scattered 0.005
cp pristine original
"$new" protect -q original
cp original.rvk reference.rvk

# The library now: encode, BM and EE with 0.5 % errors, BM and EE with 11 erasures.
library() {
  "${pin[@]}" "$new" bench --size "${BENCH_MB:-32}" --threads 1 | awk '
    $1 == "RS(255,223)" && !enc { enc = $2 }
    $1 == "0" && $2 == "0.5" { bm0 = $4; ee0 = $5 }
    $1 == "11" && $2 == "0" { bm11 = $3; ee11 = $4 }
    END { print enc, bm0, ee0, bm11, ee11 }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %-10s %7s %6s %6s %8s  %s\n' build command wall user sys peakKiB "library: encode BM0.5% EE0.5% BM11e EE11e"
log=$tmp/runs
for ((round = 0; round < rounds; round++)); do
  if ((round % 2 == 0)); then order=(old new); else order=(new old); fi
  for which in "${order[@]}"; do
    bin=$old
    [ "$which" = new ] && bin=$new
    for command in protect lost scattered; do
      lib=$(library)
      if [ "$command" = protect ]; then
        rm -f original.rvk
        /usr/bin/time -f '%e %U %S %M' -o time.out "${pin[@]}" "$bin" protect -q -j 1 original
        cmp -s original.rvk reference.rvk || echo "  ($which: other recovery data!)"
      else
        cp "$command" original
        /usr/bin/time -f '%e %U %S %M' -o time.out "${pin[@]}" "$bin" repair -q --no-backup -j 1 original.rvk || true
        cmp -s original pristine || echo "  ($which: the repair of $command is not the original!)"
        cp pristine original
      fi
      read -r wall user sys kib < <(tail -1 time.out)
      printf '%-5s %-10s %7s %6s %6s %8s  %s\n' "$which" "$command" "$wall" "$user" "$sys" "$kib" "$lib" | tee -a "$log"
    done
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "median (best) of $rounds runs; shares: MB per CPU-second and MB/s against the library's rate of the moment"
echo "(protect: encoding; lost: EE with 11 erasures; scattered: EE with 0.5 % errors; old/BM: against BM's)"
awk -v b="$bytes" '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function best(list, low,   n, a, i, m) {
    n = split(list, a, " "); m = a[1]
    for (i = 2; i <= n; i++) if (low ? a[i] + 0 < m + 0 : a[i] + 0 > m + 0) m = a[i]
    return m
  }
  {
    key = $1 " " $2; keys[key] = 1
    cpu = $4 + $5; mb = b / 1e6
    lib = $2 == "protect" ? $7 : $2 == "lost" ? $11 : $9
    bm = $2 == "protect" ? $7 : $2 == "lost" ? $10 : $8
    wall[key] = wall[key] " " $3; cpus[key] = cpus[key] " " cpu; kib[key] = kib[key] " " $6
    cs[key] = cs[key] " " 100 * mb / cpu / lib; ws[key] = ws[key] " " 100 * mb / $3 / lib
    csbm[key] = csbm[key] " " 100 * mb / cpu / bm
    libs[key] = libs[key] " " lib
  }
  END {
    printf "%-5s %-10s %13s %13s %16s %17s %15s %15s %12s %9s\n", "build", "command", "wall s", "cpu s", "MB/s", "MB/cpu-s",
      "share cpu %", "share wall %", "(vs BM %)", "peak MiB"
    split("old new", builds, " "); split("protect lost scattered", commands, " ")
    for (i = 1; i <= 6; i++) {
      k = builds[int((i - 1) / 3) + 1] " " commands[(i - 1) % 3 + 1]; split(k, p, " ")
      if (!(k in keys)) continue
      printf "%-5s %-10s %6.2f (%4.2f) %6.2f (%4.2f) %7.1f (%6.1f) %8.1f (%6.1f) %6.0f (%5.0f) %6.0f (%5.0f) %5.0f (%4.0f) %9.1f   library %.0f\n",
        p[1], p[2], median(wall[k]), best(wall[k], 1), median(cpus[k]), best(cpus[k], 1),
        b / 1e6 / median(wall[k]), b / 1e6 / best(wall[k], 1), b / 1e6 / median(cpus[k]), b / 1e6 / best(cpus[k], 1),
        median(cs[k]), best(cs[k], 0), median(ws[k]), best(ws[k], 0), median(csbm[k]), best(csbm[k], 0),
        best(kib[k], 0) / 1024, median(libs[k])
    }
  }' "$log"
