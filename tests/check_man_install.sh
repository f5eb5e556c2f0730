#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_man_install.sh BUILD_DIR HEADER...: installed to a scratch prefix,
# every function that the headers export has a manual page of its own name
# in section 3: "man 3 NAME" shows the page that documents it (with
# MANPATH set to the prefix's), that page's NAME section lists it, and after
# mandb has indexed the prefix, whatis and apropos find it.
set -euo pipefail
build=$1
shift
for tool in man mandb whatis apropos; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool not installed (apt-get install man-db)"; exit 0; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
mandir=$tmp/prefix/share/man
[ -d "$mandir/man3" ] || { echo "no man3 directory under $mandir"; exit 1; }
export MANPATH=$mandir MANWIDTH=80
# A private database: mandb writes its index beside the pages and reads no
# system configuration that would reach other directories.
mandb -q -c "$mandir" >/dev/null 2>&1 || mandb -q "$mandir" >/dev/null
status=0
names=$(sed -nE 's/.*(RVKEC|RVKCORE)_CALL ([A-Za-z_0-9]+)\(.*/\2/p' "$@" | sort -u)
[ -n "$names" ] || { echo "no exported functions found in $*"; exit 1; }
for name in $names; do
  page=$(man -w 3 "$name" 2>/dev/null) || { echo "man 3 $name: no page"; status=1; continue; }
  text=$(man 3 "$name" 2>/dev/null | col -b)
  if ! grep -qw -- "$name" <<< "$text"; then
    echo "man 3 $name ($page): the page shown does not mention $name"
    status=1
  fi
  if ! sed -n '/^NAME/,/^[A-Z]/p' <<< "$text" | tr -d '\n' | grep -qw -- "$name"; then
    echo "man 3 $name: not listed in the NAME section of the page shown"
    status=1
  fi
  if ! whatis -s 3 "$name" 2>/dev/null | grep -q "^$name "; then
    echo "whatis $name: nothing found"
    status=1
  fi
  if ! apropos -s 3 "$name" 2>/dev/null | grep -qw -- "$name"; then
    echo "apropos $name: nothing found"
    status=1
  fi
done
exit $status
