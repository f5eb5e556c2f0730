#!/usr/bin/env bash
# The whole test suite: an optimised build, then a build under
# AddressSanitizer and UndefinedBehaviorSanitizer (halting on the first report).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

run_build() { # name, cmake options...
  local dir=build/$1; shift
  echo "== $dir"
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

run_build release -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_build sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRVKEC_SANITIZE=ON
scripts/test-robustness.sh
echo "== all builds passed"
