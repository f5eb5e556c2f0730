#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check_debs.sh DEBDIR SOURCE_DIR: installs the Debian packages in DEBDIR
# (scripts/package.sh) into a fresh root with dpkg --root, never the running
# system: the root's package database starts as a copy of this system's, so
# that their dependencies on Debian's packages are checked against what is
# installed here, and theirs on one another by dpkg as it configures them.
# From that root it then runs the tool's demo, builds and runs a C consumer
# through pkg-config, runs the glibc-hwcaps check on the installed library,
# and imports the Python module. (scripts/package.sh ran lintian on them.)
set -euo pipefail
debs=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "check_debs: $*" >&2; exit 1; }
root=$tmp/root
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
packages=(librvkec7 librvkec-dev rvkec python3-rvkec)
files=()
for p in "${packages[@]}"; do
  f=$(ls "$debs/${p}"_*.deb 2>/dev/null | head -n 1)
  [ -n "$f" ] || fail "no ${p}_*.deb in $debs"
  files+=("$f")
done

# The root's database: this system's installed packages, none of ours.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
grep -q '^Package: librvkec7$' /var/lib/dpkg/status && fail "librvkec7 is installed on this system; its files would hide missing ones"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-script-chrootless --no-triggers "$@"; }
# Unpack, then configure: a package whose dependencies are not met stays
# unconfigured and dpkg fails. No maintainer script runs in the root (they
# would run this system's tools); the Python package's byte-compilation is
# one of them.
dpkg_root --unpack "${files[@]}" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log"; fail "dpkg --unpack failed"; }
dpkg_root --configure --no-act "${packages[@]}" >>"$tmp/dpkg.log" 2>&1 ||
  { cat "$tmp/dpkg.log"; fail "the packages' dependencies are not met"; }
for p in "${packages[@]}"; do
  dpkg-query --root="$root" -W -f='${Status}\n' "$p" | grep -q ' unpacked$' || fail "$p not unpacked"
done
echo "check_debs: ${packages[*]} unpacked into a fresh root, dependencies met"

usr=$root/usr
libdir=$usr/lib/$multiarch
export LD_LIBRARY_PATH=$libdir
# The tool finds its library in the root (no run path) and repairs its sample.
[ "$(readelf -d "$usr/bin/rvkec" | grep -c 'R\(UN\)\?PATH' || true)" = 0 ] || fail "rvkec has a run path"
(cd "$tmp" && "$usr/bin/rvkec" demo >"$tmp/demo.log" 2>&1) || { cat "$tmp/demo.log"; fail "rvkec demo failed"; }
echo "check_debs: rvkec demo: $(tail -n 1 "$tmp/demo.log")"
for page in man1/rvkec.1.gz man3/rvkec.3.gz; do
  [ -f "$usr/share/man/$page" ] || fail "not installed: /usr/share/man/$page"
done
# A C consumer through the root's pkg-config file.
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046 # pkg-config's words
cc -std=c99 -Wall -Werror "$src/tests/consumer/prog.c" -o "$tmp/prog" $(pkg-config --cflags --libs rvkecp8)
"$tmp/prog"
"$src/tests/package/check_hwcaps.sh" "$libdir"
# The Python module from the root, on the root's library.
PYTHONPATH=$usr/lib/python3/dist-packages PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 - "$root" <<'PY'
import os, sys
import rvkec
root = sys.argv[1]
assert rvkec.__file__.startswith(root), rvkec.__file__
assert rvkec.__version__ == "7.0.0", rvkec.__version__
maps = open("/proc/self/maps").read()
assert root in maps.split("librvkecp8")[0].rsplit("\n", 1)[-1], "librvkecp8 not from the root"
rs = rvkec.RS(255, 223)
word = bytearray(rs.encode(bytes(range(223))))
word[3] ^= 0x55
assert rs.decode(word)[:223] == bytes(range(223))
print("check_debs: import rvkec", rvkec.__version__, "from", os.path.dirname(rvkec.__file__))
PY
