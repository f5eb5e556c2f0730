#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_man.sh GROFF PAGE...: every manual page renders without a single
# warning, as groff typesets it (-ww: all warnings) and at a terminal's
# width as man(1) shows it, where man is installed.
set -euo pipefail
groff=$1
shift
status=0
for page in "$@"; do
  for device in ps utf8; do
    out=$("$groff" -man -ww -z -T"$device" "$page" 2>&1) || { echo "$page: groff -T$device failed"; status=1; }
    if [ -n "$out" ]; then
      printf '%s (groff -T%s):\n%s\n' "$page" "$device" "$out"
      status=1
    fi
  done
  if command -v man >/dev/null 2>&1; then
    out=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) || { echo "$page: man -l failed"; status=1; }
    if [ -n "$out" ]; then
      printf '%s (man -l):\n%s\n' "$page" "$out"
      status=1
    fi
  fi
  # Every line of the source is meant: no trailing blanks, which roff keeps.
  if grep -n '[[:blank:]]$' "$page"; then
    echo "$page: trailing blanks"
    status=1
  fi
done
exit $status
