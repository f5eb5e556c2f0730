#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_install.sh BUILD_DIR PYTHON MODULE_DIR: installs the build to a scratch
# prefix and imports the installed module from PREFIX/MODULE_DIR, away from the
# build tree, with no library search path: the module must find the installed
# libraries by itself. The installed package carries its stubs and py.typed:
# the typed example runs against it, and mypy (where installed) accepts it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 python=$2 moduledir=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
cd "$tmp"
env -u LD_LIBRARY_PATH PYTHONPATH="$tmp/prefix/$moduledir" PYTHONDONTWRITEBYTECODE=1 "$python" -c '
import sys, rvkec
prefix = sys.argv[1]
assert rvkec.__file__.startswith(prefix), rvkec.__file__
rs = rvkec.RS(255, 223)
word = bytearray(rs.encode(bytes(range(223))))
word[0] ^= 1
assert rs.decode(word) == rs.encode(bytes(range(223)))
print("installed module:", rvkec.__file__)
' "$tmp/prefix/"
for f in __init__.py __init__.pyi py.typed; do
  [ -f "$tmp/prefix/$moduledir/rvkec/$f" ] || { echo "not installed: $moduledir/rvkec/$f"; exit 1; }
done
env -u LD_LIBRARY_PATH PYTHONPATH="$tmp/prefix/$moduledir" PYTHONDONTWRITEBYTECODE=1 "$python" "$here/typed/example.py"
if command -v mypy >/dev/null 2>&1; then
  MYPYPATH="$tmp/prefix/$moduledir" mypy --strict --warn-unused-ignores --no-incremental --cache-dir "$tmp/mypy" \
    "$here/typed/example.py"
else
  echo "mypy not installed: the stubs were not type-checked"
fi
