#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_subproject.sh SOURCE_DIR: a project takes rvkec in as a subproject,
# once with add_subdirectory from SOURCE_DIR and once with FetchContent from
# a local git repository holding SOURCE_DIR's files as they are now (tracked
# and new ones), builds the C and the C++ consumer (tests/consumer) and runs
# them. The consumer's CMakeLists.txt checks that the subproject brings its
# libraries alone. JOBS: parallel build jobs (2).
set -euo pipefail
src=$(cd "$1" && pwd)
jobs=${JOBS:-2}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The repository to fetch from: the working tree's files in one commit.
"$src/scripts/snapshot.sh" "$src" "$tmp/repo"
git -C "$tmp/repo" init -q -b release
git -C "$tmp/repo" add -A
git -C "$tmp/repo" -c user.name=test -c user.email=test@localhost commit -q -m snapshot

for mode in add_subdirectory FetchContent; do
  echo "== consumer with $mode"
  cmake -S "$src/tests/consumer" -B "$tmp/$mode" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRVKEC_CONSUME=$mode \
    -DRVKEC_SOURCE_DIR="$src" -DRVKEC_GIT_REPOSITORY="file://$tmp/repo" -DRVKEC_GIT_TAG=release >"$tmp/$mode.log" 2>&1 ||
    { cat "$tmp/$mode.log"; exit 1; }
  cmake --build "$tmp/$mode" -j "$jobs" >>"$tmp/$mode.log" 2>&1 || { cat "$tmp/$mode.log"; exit 1; }
  "$tmp/$mode/prog"
  "$tmp/$mode/prog_cpp"
done
