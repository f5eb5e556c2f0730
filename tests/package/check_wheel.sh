#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_wheel.sh SOURCE_DIR: the Python package as pip users get it. In a
# copy of the tree (the builds write into python/), in a virtual environment
# made with --system-site-packages (Debian's NumPy, setuptools and wheel):
#   pip install --no-build-isolation ./python    installs; rvkec imports from
#       the environment with its own libraries (the fastest level's build of
#       librvkecp8 that the loader chose from the wheel's), nothing else
#       installed, and its metadata say 7.0.0 and MIT;
#   pip uninstall rvkec                          leaves no file behind;
#   python3 -m build --wheel --no-isolation ./python   gives a wheel that
#       holds every file of python/rvkec, the extension and the libraries,
#       and installs and uninstalls the same way.
# PYTHON: the interpreter (/usr/bin/python3). JOBS: build jobs (2).
set -euo pipefail
src=$(cd "$1" && pwd)
python=${PYTHON:-/usr/bin/python3}
export RVKEC_BUILD_JOBS=${JOBS:-2}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check_wheel: $*" >&2; exit 1; }
version=$(sed -n 's/^project(rvkec VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

"$src/scripts/snapshot.sh" "$src" "$tmp/tree"
"$python" -m venv --system-site-packages "$tmp/venv"
venv_python=$tmp/venv/bin/python
site=$("$venv_python" -c 'import sysconfig; print(sysconfig.get_path("platlib"))')
cd "$tmp/tree"
unset LD_LIBRARY_PATH PYTHONPATH

check_installed() { # how it was installed
  (cd "$tmp" && "$venv_python" - "$site" "$version" <<'PY') || fail "$1: the installed package is not right"
import importlib.metadata as md, os, sys
site, version = sys.argv[1], sys.argv[2]
import rvkec
assert rvkec.__file__.startswith(site + "/rvkec/"), rvkec.__file__
assert rvkec.__version__ == version, rvkec.__version__
meta = md.metadata("rvkec")
assert meta["Version"] == version and meta["License"] == "MIT", (meta["Version"], meta["License"])
assert "License :: OSI Approved :: MIT License" in meta.get_all("Classifier")
# The libraries are the wheel's own: librvkecp8 from rvkec/_libs (at the
# level the loader chose), librvkcore beside it.
libs = sorted({line.split()[-1] for line in open("/proc/self/maps") if "/librvk" in line})
assert len(libs) == 2 and all(p.startswith(site + "/rvkec/_libs/") for p in libs), libs
rs = rvkec.RS(255, 223)
word = bytearray(rs.encode(bytes(range(223))))
word[7] ^= 0x80
assert rs.decode(word)[:223] == bytes(range(223))
print("check_wheel: rvkec", rvkec.__version__, "with", ", ".join(os.path.relpath(p, site) for p in libs))
PY
}
check_removed() {
  "$venv_python" -m pip uninstall -y -q rvkec
  left=$(cd "$site" && ls -d rvkec rvkec-* 2>/dev/null || true)
  [ -z "$left" ] || fail "$1: pip uninstall left $left"
  ! (cd "$tmp" && "$venv_python" -c 'import rvkec' 2>/dev/null) || fail "$1: rvkec still imports after pip uninstall"
  echo "check_wheel: pip uninstall rvkec: removed"
}

"$venv_python" -m pip install -q --no-build-isolation --no-index ./python >"$tmp/pip.log" 2>&1 ||
  { tail -n 40 "$tmp/pip.log"; fail "pip install ./python failed"; }
check_installed "pip install ./python"
check_removed "pip install ./python"

"$venv_python" -m build --wheel --no-isolation --outdir "$tmp/dist" ./python >"$tmp/build.log" 2>&1 ||
  { tail -n 40 "$tmp/build.log"; fail "python3 -m build --wheel failed"; }
wheel=$(ls "$tmp"/dist/rvkec-"$version"-*.whl)
"$venv_python" - "$wheel" "$src/python/rvkec" <<'PY' || fail "the wheel lacks files"
import os, sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
want = {"rvkec/" + f for f in os.listdir(sys.argv[2]) if not f.endswith(".pyc") and f != "__pycache__"}
want |= {"rvkec/_libs/librvkecp8.so.7", "rvkec/_libs/librvkcore.so.7"}
missing = sorted(want - names)
assert not missing, missing
assert any(n.startswith("rvkec/_rvkec.") for n in names), sorted(names)
print("check_wheel:", os.path.basename(sys.argv[1]) + ":", len(names), "files")
PY
"$venv_python" -m pip install -q --no-index "$wheel" >"$tmp/pip.log" 2>&1 || { cat "$tmp/pip.log"; fail "pip install of the wheel failed"; }
check_installed "the built wheel"
check_removed "the built wheel"
