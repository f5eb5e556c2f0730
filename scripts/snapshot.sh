#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/snapshot.sh SOURCE_DIR DEST_DIR: copies the tree's files as they are
# now, the tracked ones still present and the new ones git does not ignore,
# into DEST_DIR (symbolic links kept as links). The packaging scripts build
# from such a copy, so that their builds write nothing into the working tree.
set -euo pipefail
src=$(cd "$1" && pwd)
mkdir -p "$2"
dest=$(cd "$2" && pwd)
cd "$src"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do
    if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
  done |
  xargs -0 --no-run-if-empty cp -P --parents -t "$dest"
