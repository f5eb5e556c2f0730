#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing rvkec needs.
#   scripts/setup.sh [PACKAGE...]          the native builds
#   scripts/setup.sh --cross [PACKAGE...]  also the 32-bit builds: the Windows
#                                          DLLs (mingw-w64, run under Wine) and
#                                          32-bit Linux (-m32, libfec:i386)
#   scripts/setup.sh --first [PACKAGE...]  only what the native optimised and
#                                          sanitizer builds need (scripts/test.sh
#                                          installs the rest meanwhile)
# As root it installs what is missing; otherwise it prints the commands to run.
set -euo pipefail
cross=0
first=0
case "${1:-}" in
  --cross) cross=1; shift ;;
  --first) first=1; shift ;;
esac
packages=(cmake make g++ gcc pkg-config libgtest-dev libgmock-dev libbenchmark-dev libfec-dev "$@")
packages+=(python3-dev pybind11-dev python3-numpy python3-pytest mypy) # the Python module, its tests and its type stubs
packages+=(groff-base man-db)          # the manual pages' rendering test
if [ $first -eq 0 ]; then
  packages+=(clang libclang-rt-14-dev) # fuzz harnesses (libFuzzer and its sanitizers)
  # The packaging stage: Debian packages and lintian, the wheel in a venv,
  # the FetchContent consumer's git.
  packages+=(debhelper dh-python dpkg-dev lintian python3-build python3-venv python3-pip python3-wheel git)
fi
if [ $cross -eq 1 ]; then
  # googletest: the sources that the 32-bit builds compile GoogleTest from.
  # wine32:i386 is the 32-bit Wine that runs the Windows test programs.
  packages+=(googletest g++-multilib libfec-dev:i386
             gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
             wine wine32:i386
             qemu-user)     # the 32-bit Linux tests where the kernel runs no 32-bit programs
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
need_i386=0
if [ $cross -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=1
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  [ $need_i386 -eq 1 ] && dpkg --add-architecture i386
  # Waits for another installation that holds the package lock (up to 10 min).
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup: missing packages; run:"
  [ $need_i386 -eq 1 ] && echo "  sudo dpkg --add-architecture i386 && sudo apt-get update"
  echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}"
  exit 1
fi
