#!/usr/bin/env bash
# Installs the Debian packages that building and testing rvkec needs.
# As root it installs what is missing; otherwise it prints the apt-get line.
set -euo pipefail
packages=(cmake make g++ gcc pkg-config libgtest-dev libgmock-dev libbenchmark-dev libfec-dev "$@")
packages+=(clang libclang-rt-14-dev) # fuzz harnesses (libFuzzer and its sanitizers)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup: missing packages; run:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
