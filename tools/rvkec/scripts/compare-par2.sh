#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# compare-par2.sh [RVKEC] [MiB]: `rvkec protect` and `rvkec repair` beside
# Debian's par2 on the same file of random bytes (256 MiB by default), on one
# core (taskset) and on all of them, at the same redundancy (14 %, rvkec's
# default RS(255,223)). Prints per run: MB/s of the original (10^6 bytes per
# wall-clock second), the recovery data's size as a share of the file, and
# the peak resident memory (/usr/bin/time -v). Next to them, the library's own
# single-thread rates for RS(255,223) from `rvkec bench` (the best of three
# runs), and the tool's one-core rates as a share of the library's rate for
# the same work measured right before each run (the median of the runs'
# shares): encoding for protect; for the repairs the decoder the tool uses
# (Euclidean) with 11 erasures a codeword (what each column of the lost run
# gives: 11 or 12) and with 0.5 % scattered errors.
#
# The repairs start from the same damage: 5 % of the file zeroed in one run in
# the middle (which both repair). A second rvkec repair runs on 0.5 % of the
# bytes changed, scattered, which par2 cannot repair (shown for its rate).
# REPEAT=N keeps the fastest of N runs of each command (on a shared machine
# contention only adds time). TMPDIR chooses the file system.
# compare-par2-set.sh does the same for a set of many small files.
set -euo pipefail
rvkec=$(realpath "${1:-build/release/tools/rvkec/rvkec}")
mib=${2:-256}
repeat=${REPEAT:-1}

# The benchmark's own packages: par2 and GNU time.
if ! [ -x /usr/bin/par2 ] || ! [ -x /usr/bin/time ]; then
  apt-get install -y -q par2 time >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
cores=$(nproc)
last=$((cores - 1))

head -c $((mib << 20)) /dev/urandom > original
cp original pristine
bytes=$(stat -c %s original)

echo "== the library on one thread (rvkec bench, MB/s of message data)"
# The best of three runs (at least): the rate of a quiet moment.
# benchRates: encode, EE with 0.5 % errors, EE with 11 erasures (MB/s).
benchRates() {
  taskset -c "$last" "$rvkec" bench --size "$1" --threads 1 | awk '
    $1 == "RS(255,223)" && !enc { enc = $2 }
    $1 == "0" && $2 == "0.5" { errors = $5 }
    $1 == "11" && $2 == "0" { erasures = $4 }
    END { print enc, errors, erasures }'
}
libEncode=0 libErrors=0 libErasures=0
for ((i = 0; i < (repeat > 3 ? repeat : 3); i++)); do
  read -r e d x <<<"$(benchRates 64)"
  libEncode=$(( e > libEncode ? e : libEncode )) libErrors=$(( d > libErrors ? d : libErrors ))
  libErasures=$(( x > libErasures ? x : libErasures ))
done
echo "  RS(255,223) encode $libEncode, decode (EE) with 0.5 % errors $libErrors, with 11 erasures $libErasures (the best of the runs)"

# zero FILE OFFSET LENGTH
zero() { dd if=/dev/zero of="$1" bs=1M seek="$2" count="$3" oflag=seek_bytes iflag=count_bytes conv=notrunc status=none; }
scatter() { # FILE RATE: changes RATE of the bytes at random places
  perl -e 'my ($f, $rate) = @ARGV; open(my $h, "+<:raw", $f) or die; my $size = -s $f; srand(7);
    for (1 .. int($size * $rate)) { my $at = int(rand($size)); seek($h, $at, 0); read($h, my $b, 1);
      seek($h, $at, 0); print $h chr(ord($b) ^ (1 + int(rand(255)))); }' "$1" "$2"
}

# libraryRate KIND: the library's single-thread rate now (encode, errors or erasures).
libraryRate() {
  local e d x
  read -r e d x <<<"$(benchRates 16)"
  case $1 in encode) echo "$e" ;; errors) echo "$d" ;; *) echo "$x" ;; esac
}

# run LABEL PREPARE COMMAND...: the fastest of $repeat runs; prints wall
# seconds and peak KiB. For rvkec on one core, the library's rate is taken
# right before each run as well, and the share printed is the median of the
# runs' shares (each run against the library at that moment).
run() {
  local label=$1 prepare=$2; shift 2
  local best="" line shares=() kind=errors lib
  [[ $label == *protect* ]] && kind=encode
  [[ $label == *lost* ]] && kind=erasures
  for ((i = 0; i < repeat; i++)); do
    [[ $label == rvkec*"1 core"* ]] && lib=$(libraryRate "$kind")
    eval "$prepare"
    /usr/bin/time -f '%e %M' -o time.out "$@" >/dev/null 2>&1 || true
    line=$(tail -1 time.out)
    if [[ $label == rvkec*"1 core"* ]]; then
      shares+=("$(awk -v w="${line%% *}" -v b="$bytes" -v l="$lib" 'BEGIN { printf "%.0f", 100 * b / 1e6 / w / l }')")
    fi
    if [ -z "$best" ] || awk -v a="$line" -v b="$best" 'BEGIN { split(a, x); split(b, y); exit !(x[1] < y[1]) }'; then
      best=$line
    fi
  done
  read -r wall kib <<<"$best"
  local share=""
  if [ ${#shares[@]} -gt 0 ]; then
    share=$(printf '%s\n' "${shares[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  fi
  awk -v l="$label" -v w="$wall" -v k="$kib" -v b="$bytes" -v s="$share" '
    BEGIN { printf "  %-34s %7.2f s %8.1f MB/s %8.1f MiB peak", l, w, b / 1e6 / w, k / 1024
            if (s != "") printf "   %3d %% of the library", s
            printf "\n" }'
}

overhead() { awk -v r="$1" -v b="$bytes" 'BEGIN { printf "%.2f %%", 100 * r / b }'; }

for where in one all; do
  if [ "$where" = one ]; then pin=(taskset -c "$last"); t=1; what="1 core"; else pin=(); t=$cores; what="$cores cores"; fi
  echo "== $mib MiB, $what"
  rm -f original.rvk original*.par2
  run "rvkec protect, $what" "rm -f original.rvk" "${pin[@]}" "$rvkec" protect -q -j "$t" original
  run "par2 create -r14, $what" "rm -f original*.par2" "${pin[@]}" par2 create -q -q -r14 -t"$t" original.par2 original
  echo "  overhead: rvkec $(overhead "$(stat -c %s original.rvk)"), par2 $(overhead "$(cat original*.par2 | wc -c)")"

  # Each repair starts from the damaged copy under the protected file's own
  # name (par2's recovery files name the file they protect).
  cp original lost && zero lost $((bytes / 2)) $((bytes / 20))
  cp original scattered && scatter scattered 0.005
  for damage in lost scattered; do
    label=$([ "$damage" = lost ] && echo "5 % lost" || echo "0.5 % scattered")
    run "rvkec repair, $label, $what" "cp $damage original" \
      "${pin[@]}" "$rvkec" repair -q --no-backup -j "$t" original.rvk
    cmp -s original pristine || echo "  (rvkec's repair is not the original!)"
    run "par2 repair, $label, $what" "cp $damage original; rm -f original.1" \
      "${pin[@]}" par2 repair -q -q -t"$t" original.par2 original
    if cmp -s original pristine; then echo "  (par2 repaired it)"; else echo "  (par2 could not repair it)"; fi
    cp pristine original
  done
done
