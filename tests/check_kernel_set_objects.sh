#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A kernel set built only for the internal library (compiled with target
# flags the shipped library does not have) must keep its code to itself: an
# inline function or template instantiation it shares with the rest of the
# program would be one weak definition among several, and the linker may
# take the copy compiled for this set's instructions for every caller, which
# then fails on a processor without them. So every weak code symbol of the
# set's objects must name the set itself (a kernel or a type of the set).
# Usage: check_kernel_set_objects.sh <nm> <set> <object>...
set -euo pipefail
nm=$1 set=$2
shift 2
shared=$("$nm" -C --defined-only "$@" | awk '$2 == "W" { $1 = ""; $2 = ""; print }' | grep -vi "$set" || true)
if [ -n "$shared" ]; then
  echo "the $set objects define weak code that other objects may share:"
  echo "$shared"
  exit 1
fi
echo "the $set objects share no code: $# objects"
