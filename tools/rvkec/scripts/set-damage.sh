#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# set-damage.sh [RVKEC]: the damage table of a set, rvkec beside par2. A tree
# of small files (set-tree.py: FILES files, 60 by default, of 1 KiB to MAX
# bytes, 64 KiB by default, from the seed SEED, with two empty files and an
# empty folder) is protected as one set, by `rvkec protect -o SET.rvk tree`
# and by `par2 create -r14 -R` (the same redundancy), and for each row one
# kind of damage is done to a fresh copy of it, then verify and repair run:
# `rvkec verify SET.rvk`, `rvkec repair --no-backup SET.rvk`; `par2 verify`,
# `par2 repair` given every file of the tree (so that it can look at renamed
# and moved files). A repair is judged by the tree, not by what it says:
# "repaired" when every file is back byte for byte under its name, every
# empty file and folder too; "not repaired" when not and the repair said so
# (a non-zero exit status); "WRONG" when not and the repair exited 0. The
# verify columns give its exit status: 0 says intact, whatever the damage.
#
# THREADS (1 by default) is each tool's thread count (-j, -t). An rvkec that
# protects no sets (`rvkec protect -o` refused) gives par2's columns alone and
# says so. TMPDIR chooses the file system.
set -euo pipefail
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
# shellcheck source-path=SCRIPTDIR source=set-common.sh
source "$here/set-common.sh"
rvkec=$(realpath "${1:-build/release/tools/rvkec/rvkec}")
files=${FILES:-60}
max=${MAX:-65536}
seed=${SEED:-31}
threads=${THREADS:-1}
set_packages

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
bytes=$(set_tree pristine --files "$files" --max "$max" --seed "$seed" --empty 2)
echo "== $files files ($bytes bytes), two empty files and an empty folder; par2 $(par2 --version 2>/dev/null | head -1 | awk '{ print $NF }')"
sets=yes
set_support "$rvkec" || sets=no

# The files damaged, always the same ones: the n-th file (1-based) that is not
# empty, in byte order of the names; the first empty one.
nth() { find tree -type f -size +0 -print0 | LC_ALL=C sort -z | tr '\0' '\n' | sed -n "${1}p"; }
empty() { find tree -type f -size 0 -print0 | LC_ALL=C sort -z | tr '\0' '\n' | head -1; }
# Another folder than the file's own.
elsewhere() { local d; d=$(dirname "$1"); find tree -mindepth 1 -type d ! -path "$d" -print0 | LC_ALL=C sort -z | tr '\0' '\n' | sed -n 3p; }

zero_part() { # FILE: 4 KiB zeroed a third of the way in (the file's end where it is shorter)
  local f=$1 size at
  size=$(stat -c %s "$f")
  at=$((size / 3))
  dd if=/dev/zero of="$f" bs=1 seek="$at" count=$((size - at < 4096 ? size - at : 4096)) conv=notrunc status=none
}
cut_short() { truncate -s $(($(stat -c %s "$1") / 2)) "$1"; }
rename() { mv "$1" "$(dirname "$1")/renamed $(basename "$1")"; }
move() { mv "$1" "$(elsewhere "$1")/"; }

damage() { # SCENARIO, in the current folder (tree/ beside the recovery files)
  case $1 in
    deleted) rm "$(nth 3)" ;;
    renamed) rename "$(nth 5)" ;;
    moved) move "$(nth 7)" ;;
    zeroed) zero_part "$(nth 9)" ;;
    cut) cut_short "$(nth 11)" ;;
    empty) rm "$(empty)" ;;
    four | five)
      local a b c d e
      a=$(nth 3) b=$(nth 9) c=$(nth 5) d=$(nth 11) e=$(empty)
      rm "$a"; zero_part "$b"; rename "$c"; cut_short "$d"
      if [ "$1" = five ]; then rm "$e"; fi
      ;;
  esac
}
label() {
  case $1 in
    deleted) echo "a file deleted" ;;
    renamed) echo "a file renamed" ;;
    moved) echo "a file moved into another folder" ;;
    zeroed) echo "a file zeroed in part (4 KiB)" ;;
    cut) echo "a file cut short (to half)" ;;
    empty) echo "an empty file removed" ;;
    four) echo "deleted, zeroed, renamed, cut at once" ;;
    five) echo "those and an empty file removed" ;;
  esac
}

# Whether tree/ holds every file and folder of the pristine tree as it was.
intact() {
  local f
  while IFS= read -r -d '' f; do
    [ -d "tree/$f" ] || return 1
  done < <(cd "$tmp/pristine" && find . -type d -print0)
  while IFS= read -r -d '' f; do
    [ -f "tree/$f" ] && cmp -s "$tmp/pristine/$f" "tree/$f" || return 1
  done < <(cd "$tmp/pristine" && find . -type f -print0)
}

# one TOOL SCENARIO: prints "VERIFY-STATUS OUTCOME".
one() {
  local tool=$1 scenario=$2 v=0 r=0
  rm -rf work && mkdir work && cp -a pristine work/tree
  (
    cd work
    if [ "$tool" = rvkec ]; then
      "$rvkec" protect -q -j "$threads" -o set.rvk tree >/dev/null 2>&1 || { echo "- protect-failed"; exit 0; }
      damage "$scenario"
      "$rvkec" verify -q -j "$threads" set.rvk >/dev/null 2>&1 || v=$?
      "$rvkec" repair -q -j "$threads" --no-backup set.rvk >/dev/null 2>&1 || r=$?
    else
      par2 create -q -q -r14 -R -t"$threads" set.par2 tree >/dev/null 2>&1 || { echo "- create-failed"; exit 0; }
      damage "$scenario"
      par2 verify -q -q -t"$threads" set.par2 >/dev/null 2>&1 || v=$?
      mapfile -d '' found < <(find tree -type f -print0)
      par2 repair -q -q -t"$threads" set.par2 "${found[@]}" >/dev/null 2>&1 || r=$?
    fi
    if intact; then echo "$v repaired"
    elif [ "$r" -ne 0 ]; then echo "$v not-repaired"
    else echo "$v WRONG"; fi
  )
}

printf '| %-40s | %-12s | %-14s | %-12s | %-14s |\n' "damage" "rvkec verify" "rvkec repair" "par2 verify" "par2 repair"
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..42})" "$(printf -- '-%.0s' {1..14})" "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..14})" "$(printf -- '-%.0s' {1..16})"
for scenario in deleted renamed moved zeroed cut empty four five; do
  if [ "$sets" = yes ]; then read -r rv rr <<<"$(one rvkec "$scenario")"; else rv=skipped rr=skipped; fi
  read -r pv pr <<<"$(one par2 "$scenario")"
  printf '| %-40s | %-12s | %-14s | %-12s | %-14s |\n' "$(label "$scenario")" "$rv" "${rr//-/ }" "$pv" "${pr//-/ }"
done
