#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_exports.sh LIB CORELIB HEADER: the library's dynamic symbol table
# holds exactly the functions the header declares, and it takes from the
# core library exactly rvkMalloc, rvkFree and ownGetFeature.
set -euo pipefail
lib=$1 core=$2 header=$3
want=$(grep -oE '\b(rvks[A-Za-z0-9]+_8u|rvkecGetLibVersion)\s*\(' "$header" | tr -d ' (' | sort -u)
have=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TWDRBV]$/ {print $3}' | sort -u)
if [ "$want" != "$have" ]; then
  echo "exported symbols differ from the header:"; diff <(echo "$want") <(echo "$have") || true; exit 1
fi
count=$(echo "$want" | wc -l)
[ "$count" -eq 41 ] || { echo "expected 41 exports, header declares $count"; exit 1; }
coreDefs=$(nm -D --defined-only "$core" | awk '{print $3}' | sort -u)
imports=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sed 's/@.*//' | sort -u)
fromCore=$(comm -12 <(echo "$imports") <(echo "$coreDefs"))
coreWant=$(printf '%s\n' ownGetFeature rvkFree rvkMalloc)
if [ "$fromCore" != "$coreWant" ]; then
  echo "imports from the core library:"; diff <(echo "$coreWant") <(echo "$fromCore") || true; exit 1
fi
coreHave=$(nm -D --defined-only "$core" | awk '$2 ~ /^[TW]$/ {print $3}' | sort -u)
[ "$coreWant" = "$coreHave" ] || { echo "core library exports: $coreHave"; exit 1; }
echo "41 exports, 3 core imports: ok"
