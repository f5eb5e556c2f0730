#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/package.sh OUTDIR: builds the Debian packages of this tree into
# OUTDIR (debian/: librvkec7, librvkec-dev, rvkec, python3-rvkec) and runs
# lintian on them when it is installed (scripts/setup.sh --package installs it
# and the build's tools). The tree's files as they are now (tracked and new,
# not ignored ones) are copied to a scratch directory and built there, so the
# working tree is left as it was. JOBS: parallel build jobs (every processor).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/package.sh OUTDIR" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
jobs=${JOBS:-$(nproc)}
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tree=$tmp/rvkec-$version
"$src/scripts/snapshot.sh" "$src" "$tree"
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs nocheck" dpkg-buildpackage -b -us -uc >"$tmp/build.log" 2>&1) ||
  { tail -n 60 "$tmp/build.log"; echo "package.sh: dpkg-buildpackage failed" >&2; exit 1; }
changes=$(ls "$tmp"/rvkec_"$version"_*.changes)
rm -f "$out"/*.deb "$out"/*.ddeb "$out"/*.changes "$out"/*.buildinfo
cp "$tmp"/*.deb "$changes" "$tmp"/*.buildinfo "$out"/
mv "$tmp"/*.ddeb "$out"/ 2>/dev/null || true # the debugging symbols
echo "package.sh: $(cd "$out" && ls ./*.deb | tr '\n' ' ')in $out"
# lintian's verdict: no error (its warnings are printed).
if command -v lintian >/dev/null; then
  # The packages (not their -dbgsym by-products, which take lintian most of its time).
  debs=()
  for f in "$tmp"/*.deb; do
    case $f in *-dbgsym_*) ;; *) debs+=("$out/$(basename "$f")") ;; esac
  done
  lintian --fail-on error "${debs[@]}" 2>&1 | grep -v '^running with root privileges' || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "package.sh: lintian reports errors" >&2; exit 1; }
  echo "package.sh: lintian: no error"
else
  echo "package.sh: lintian is not installed: the packages are not checked (apt-get install lintian)"
fi
