#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# compare-par2-set.sh [RVKEC]: a set of many small files protected and
# verified as one, by `rvkec protect -o SET.rvk DIR` / `rvkec verify SET.rvk`
# beside `par2 create -R` / `par2 verify` of the same folder, at the same
# redundancy (14 %, rvkec's default RS(255,223)), on one core (taskset, -j 1 /
# -t1) and on all of them; then one file of the same total size, the same
# commands, for the rate a set costs against one file. The tree (set-tree.py)
# is FILES files (10 000 by default) of 1 to 64 KiB of random bytes in nested
# folders, from a fixed seed (SEED, 31). Prints per run: seconds, MB/s of the
# set's bytes (10^6 bytes per wall-clock second), the peak resident memory
# (/usr/bin/time -v's maximum), and the recovery data's size as a share of
# the bytes; at the end each tool's set rate as a share of its one-file rate
# (the goal for rvkec: 50 % or more, on one core and on all).
#
# An rvkec that protects no sets (`rvkec protect -o` refused) gives the par2
# rows and the one-file rows alone, and says so. REPEAT=N keeps the fastest of
# N runs of each command; TMPDIR chooses the file system. FILES=500 is a quick
# check of the script itself.
set -euo pipefail
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
# shellcheck source-path=SCRIPTDIR source=set-common.sh
source "$here/set-common.sh"
rvkec=$(realpath "${1:-build/release/tools/rvkec/rvkec}")
files=${FILES:-10000}
seed=${SEED:-31}
repeat=${REPEAT:-1}
set_packages

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
cores=$(nproc)
last=$((cores - 1))

bytes=$(set_tree tree --files "$files" --seed "$seed")
folders=$(find tree -type d | wc -l)
head -c "$bytes" /dev/urandom >one
echo "== the set: $files files, $bytes bytes, $folders folders; one file of the same size beside it"
sets=yes
set_support "$rvkec" || sets=no

declare -A rate
# run KEY LABEL PREPARE COMMAND...: the fastest of $repeat runs; prints the
# wall seconds, MB/s of $bytes and the peak memory, and keeps the rate under KEY.
run() {
  local key=$1 label=$2 prepare=$3 best="" line status
  shift 3
  for ((i = 0; i < repeat; i++)); do
    eval "$prepare"
    status=0
    /usr/bin/time -f '%e %M' -o time.out "$@" >out.log 2>&1 || status=$?
    line=$(tail -1 time.out)
    if [ -z "$best" ] || awk -v a="$line" -v b="$best" 'BEGIN { split(a, x); split(b, y); exit !(x[1] < y[1]) }'; then
      best=$line
    fi
  done
  local wall kib
  read -r wall kib <<<"$best"
  rate[$key]=$(awk -v w="$wall" -v b="$bytes" 'BEGIN { printf "%.2f", b / 1e6 / (w > 0 ? w : 0.01) }')
  awk -v l="$label" -v w="$wall" -v k="$kib" -v r="${rate[$key]}" -v s="$status" '
    BEGIN { printf "  %-40s %7.2f s %8.1f MB/s %8.1f MiB peak", l, w, r, k / 1024
            if (s != 0) printf "   (exit status %d)", s
            printf "\n" }'
}

overhead() { awk -v r="$1" -v b="$bytes" 'BEGIN { printf "%.2f %%", 100 * r / b }'; }

for where in one all; do
  if [ "$where" = one ]; then pin=(taskset -c "$last"); t=1; what="1 core"; else pin=(); t=$cores; what="$cores cores"; fi
  echo "== $what"
  if [ "$sets" = yes ]; then
    run "rvkec set protect $where" "rvkec protect -o SET.rvk tree, $what" "rm -f set.rvk" \
      "${pin[@]}" "$rvkec" protect -q -j "$t" -o set.rvk tree
    run "rvkec set verify $where" "rvkec verify SET.rvk, $what" ":" "${pin[@]}" "$rvkec" verify -q -j "$t" set.rvk
  fi
  run "par2 set create $where" "par2 create -r14 -R, $what" "rm -f set*.par2" \
    "${pin[@]}" par2 create -q -q -r14 -R -t"$t" set.par2 tree
  run "par2 set verify $where" "par2 verify, $what" ":" "${pin[@]}" par2 verify -q -q -t"$t" set.par2
  run "rvkec one protect $where" "one file: rvkec protect, $what" "rm -f one.rvk" \
    "${pin[@]}" "$rvkec" protect -q -j "$t" one
  run "rvkec one verify $where" "one file: rvkec verify, $what" ":" "${pin[@]}" "$rvkec" verify -q -j "$t" one.rvk
  run "par2 one create $where" "one file: par2 create -r14, $what" "rm -f one*.par2" \
    "${pin[@]}" par2 create -q -q -r14 -t"$t" one.par2 one
  run "par2 one verify $where" "one file: par2 verify, $what" ":" "${pin[@]}" par2 verify -q -q -t"$t" one.par2
  echo -n "  recovery data: "
  [ "$sets" = yes ] && echo -n "rvkec set $(overhead "$(stat -c %s set.rvk)"), "
  echo "par2 set $(overhead "$(cat set*.par2 | wc -c)"), rvkec one file $(overhead "$(stat -c %s one.rvk)"), par2 one file $(overhead "$(cat one*.par2 | wc -c)")"
done

echo "== the set's rate per byte as a share of one file's (rvkec's goal: 50 % or more)"
share() { awk -v s="${rate[$1]:-0}" -v o="${rate[$2]:-0}" 'BEGIN { if (s > 0 && o > 0) printf "%.0f %%", 100 * s / o; else printf "-" }'; }
for where in one all; do
  [ "$where" = one ] && what="1 core" || what="$cores cores"
  line="  $what:"
  if [ "$sets" = yes ]; then
    line+=" rvkec protect $(share "rvkec set protect $where" "rvkec one protect $where"),"
    line+=" verify $(share "rvkec set verify $where" "rvkec one verify $where");"
  else
    line+=" rvkec (no sets);"
  fi
  line+=" par2 create $(share "par2 set create $where" "par2 one create $where"),"
  line+=" verify $(share "par2 set verify $where" "par2 one verify $where")"
  echo "$line"
done
