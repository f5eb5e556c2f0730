#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packaging stage of the test command (scripts/test.sh), on its own:
#   - rvkec as a subproject (add_subdirectory; FetchContent from a local
#     repository) of a consumer project;
#   - a distribution-style install (libdir lib/x86_64-linux-gnu) staged with
#     DESTDIR and into another prefix: C and C++ consumers through pkg-config;
#   - the Debian packages (scripts/package.sh, lintian without error),
#     unpacked into a fresh root and used from there, with one program run at
#     every processor level, the loader's choice checked and the outputs
#     compared (check_hwcaps.sh);
#   - the Python wheel with pip and python3 -m build in a virtual environment
#     (its glibc-hwcaps builds found by the extension's run path).
# The glibc-hwcaps levels are checked on the packages and the wheel, which
# build them; the multiarch install takes the baseline library alone, which
# spares this stage two builds of the library.
# JOBS: parallel build jobs (every processor). Each part prints its time.
set -euo pipefail
cd "$(dirname "$0")/.."
export JOBS=${JOBS:-$(nproc)}
export RVKEC_WERROR=1
part() { # name, command...
  local t0=$SECONDS name=$1; shift
  echo "== package: $name"
  "$@"
  echo "   package: $name: $((SECONDS - t0)) s"
}
part subproject tests/package/check_subproject.sh .
part "multiarch install, pkg-config" tests/package/check_multiarch.sh . build/multiarch
part "Debian packages" scripts/package.sh build/deb
part "Debian packages in a fresh root" tests/package/check_debs.sh build/deb .
part "Python wheel" tests/package/check_wheel.sh .
