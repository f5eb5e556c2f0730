#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_pe_tables.sh OBJDUMP DLL CORE_DLL HEADER PENDING
#
# The Windows DLL pair's tables, read with objdump -p:
#  - DLL (rvkecp8-7.0.dll) exports exactly the functions that HEADER
#    declares, by their plain names (no name@N beside them);
#  - CORE_DLL (rvkcore-7.0.dll) exports exactly rvkMalloc, rvkFree and
#    ownGetFeature;
#  - DLL takes nothing from CORE_DLL but those three (all three once the
#    polynomial tests, listed in PENDING while they are stubs, have landed),
#    and neither DLL needs a compiler runtime DLL.
set -euo pipefail
objdump=$1 dll=$2 core=$3 header=$4 pending=$5
fail=0
complain() { echo "FAIL: $*"; fail=1; }

# Names in the export name table.
exports_of() {
  "$objdump" -p "$1" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { inside = 1; next }
    inside && /^[ \t]*\[ *[0-9]+\]/ { print $NF; next }
    inside { inside = 0 }'
}
# The export directory's own name of the DLL.
export_name_of() {
  "$objdump" -p "$1" | awk '/^Name[ \t]/ { print $NF; exit }'
}
# "DLL member" lines for every import.
imports_of() {
  "$objdump" -p "$1" | awk '
    /DLL Name:/ { dll = $NF; next }
    /^(There is|The |PE File)/ { dll = "" }
    dll != "" && /^[ \t]*[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z_]/ { print dll, $3 }'
}
imported_dlls_of() {
  "$objdump" -p "$1" | awk '/DLL Name:/ { print $NF }' | sort -u
}

# ---- rvkecp8-7.0.dll exports ----
want=$(grep -oE 'RVKEC_CALL[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(' "$header" |
       sed -E 's/RVKEC_CALL[[:space:]]+//; s/[[:space:]]*\($//' | sort -u)
have=$(exports_of "$dll" | sort)
[ "$(echo "$want" | wc -l)" -eq 41 ] || complain "the header declares $(echo "$want" | wc -l) functions, expected 41"
if [ "$want" != "$have" ]; then
  complain "exports of $(basename "$dll") differ from the header (< header, > DLL):"
  diff <(echo "$want") <(echo "$have") || true
fi
[ -z "$(exports_of "$dll" | sort | uniq -d)" ] || complain "duplicate export names in $(basename "$dll")"
[ "$(export_name_of "$dll")" = rvkecp8-7.0.dll ] || complain "export directory names $(export_name_of "$dll")"

# ---- rvkcore-7.0.dll exports ----
coreWant=$(printf '%s\n' ownGetFeature rvkFree rvkMalloc)
coreHave=$(exports_of "$core" | sort)
[ "$coreWant" = "$coreHave" ] || complain "exports of $(basename "$core"): $(echo $coreHave)"
[ "$(export_name_of "$core")" = rvkcore-7.0.dll ] || complain "core export directory names $(export_name_of "$core")"

# ---- rvkecp8-7.0.dll imports from the core ----
fromCore=$(imports_of "$dll" | awk '$1 == "rvkcore-7.0.dll" { print $2 }' | sort -u)
extra=$(comm -23 <(echo "$fromCore") <(echo "$coreWant"))
[ -n "$fromCore" ] || complain "$(basename "$dll") imports nothing from rvkcore-7.0.dll"
[ -z "$extra" ] || complain "$(basename "$dll") imports from the core: $(echo $extra)"
# The polynomial tests take working memory from the core: once they are no
# longer stubs, all three functions are imported.
if [ ! -f "$pending" ] || ! grep -qE 'rvksPolyGF(Irreducible|Primitive)_8u' "$pending"; then
  [ "$fromCore" = "$coreWant" ] || complain "$(basename "$dll") imports from the core: $(echo $fromCore)"
fi

# ---- no compiler runtime DLLs (libgcc, libstdc++, winpthread) ----
for f in "$dll" "$core"; do
  for d in $(imported_dlls_of "$f"); do
    case $(echo "$d" | tr 'A-Z' 'a-z') in
      kernel32.dll|msvcrt.dll|rvkcore-7.0.dll) ;;
      *) complain "$(basename "$f") needs $d" ;;
    esac
  done
done
imported_dlls_of "$core" | grep -qi '^rvk' && complain "the core library imports from $(imported_dlls_of "$core" | grep -i '^rvk')"

[ $fail -eq 0 ] || exit 1
echo "$(basename "$dll"): 41 exports by plain name, imports $(echo $fromCore) from rvkcore-7.0.dll;" \
     "$(basename "$core"): 3 exports: ok"
