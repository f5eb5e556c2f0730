# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What the set measurements share (sourced by compare-par2-set.sh and
# set-damage.sh): the benchmark's packages, the tree of small files, and
# whether this rvkec protects sets at all.

# par2 and GNU time, from the distribution when missing.
set_packages() {
  if ! [ -x /usr/bin/par2 ] || ! [ -x /usr/bin/time ]; then
    apt-get install -y -q par2 time >/dev/null
  fi
}

# set_tree DIR ARGS...: the tree of set-tree.py under DIR; prints its bytes.
set_tree() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/set-tree.py" "$@"
}

# set_support RVKEC: whether `rvkec protect -o SET.rvk PATH` protects a
# folder as one set (a folder of two files, SET.rvk beside it, then verified
# as intact). Prints why not when it does not.
set_support() {
  local rvkec=$1 probe
  probe=$(mktemp -d)
  mkdir "$probe/tree"
  printf 'one' >"$probe/tree/a"
  printf 'two' >"$probe/tree/b"
  if (cd "$probe" && "$rvkec" protect -q -o set.rvk tree && [ -s set.rvk ] && "$rvkec" verify -q set.rvk) \
       >"$probe/out" 2>&1; then
    rm -rf "$probe"
    return 0
  fi
  echo "  (rvkec rows skipped: this rvkec does not protect sets: \`rvkec protect -o SET.rvk PATH...\` said: $(head -c 300 "$probe/out" | tr '\n' ' '))"
  rm -rf "$probe"
  return 1
}
