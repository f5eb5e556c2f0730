#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite: an optimised build, then a build under
# AddressSanitizer and UndefinedBehaviorSanitizer (halting on the first
# report), then the packaging stage (scripts/test-package.sh: subproject and
# multiarch installs, the glibc-hwcaps levels, the Debian packages and the
# Python wheel), then the 32-bit builds: 32-bit Linux (-m32) and the Windows
# DLL pair cross-compiled with mingw-w64 and tested under Wine.
# RVKEC_CROSS=0 leaves the 32-bit builds out. RVKEC_VARIANTS=1 adds the
# kernel-set builds: the AVX2 build (on a machine with AVX2), the AVX-512
# build (on a machine with AVX-512 F/BW/VL/VBMI and GFNI) and the build with
# the portable kernels only (RVKEC_SIMD=OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
cross=${RVKEC_CROSS:-1}
variants=${RVKEC_VARIANTS:-0}
start=$SECONDS
timings=()
setup_args=()
[ "$cross" = 1 ] && setup_args=(--cross)
# As root, the packages of the first two stages are installed first and the
# rest (clang for the fuzz harnesses; the 32-bit Linux, mingw-w64 and Wine
# packages) in the background while those stages build and test; the stages
# that need them wait for that installation, and the command fails if it
# failed. Otherwise scripts/setup.sh lists whatever is missing and stops.
setup_pid=""
setup_log=""
if [ "$(id -u)" -eq 0 ]; then
  scripts/setup.sh --first
  setup_log=$(mktemp)
  scripts/setup.sh "${setup_args[@]}" >"$setup_log" 2>&1 &
  setup_pid=$!
  # Never leave the installation running unattended when the command stops.
  trap '[ -z "$setup_pid" ] || wait "$setup_pid" || true; rm -f "$setup_log"' EXIT
else
  scripts/setup.sh "${setup_args[@]}"
fi
timings+=("setup: $((SECONDS - start)) s")
wait_setup() { # for the packages installed in the background
  [ -n "$setup_pid" ] || return 0
  local t0=$SECONDS status=0
  wait "$setup_pid" || status=$?
  setup_pid=""
  cat "$setup_log"
  if [ $status -ne 0 ]; then
    echo "== scripts/setup.sh ${setup_args[*]} (in the background) failed: exit status $status" >&2
    exit 1
  fi
  timings+=("setup, the rest (in the background; waited for): $((SECONDS - t0)) s")
}
jobs=$(nproc)

run_build() { # name, cmake options...
  local dir=build/$1 t0=$SECONDS; shift
  echo "== $dir"
  # Warnings are errors in every build of the test command (RVKEC_WERROR).
  cmake -S . -B "$dir" -DRVKEC_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # shellcheck disable=SC2086 # RVKEC_CTEST_EXTRA holds separate words
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 ${RVKEC_CTEST_EXTRA:-}
  timings+=("$dir: $((SECONDS - t0)) s")
}

run_build release -DCMAKE_BUILD_TYPE=Release
# The Python module's tests ran as one CTest test; their closing line:
grep -aE '^(=+ )?[0-9]+ (passed|failed|skipped|errors?)\b.* in [0-9.]+s' build/release/Testing/Temporary/LastTest.log |
  sed 's/^/python tests: /' | tail -n 1 || true
# The sanitizer builds (here and in scripts/test-robustness.sh) have line
# tables only (-g1): all that a sanitizer's report needs for its file:line
# stack, in three quarters of the time of full debug information. Both are
# at -O1, which compiles faster still. In them and in the 32-bit builds the
# test programs' own sources are at -Og (RVKEC_TEST_OPTIMIZE; the library and
# the tool keep the build's flags): see docs/architecture.md.
sanitizer_flags="-O1 -g1 -DNDEBUG"
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_build sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRVKEC_SANITIZE=ON -DRVKEC_TEST_OPTIMIZE=-Og \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitizer_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags"
if [ "$variants" = 1 ]; then
  if grep -qw avx2 /proc/cpuinfo 2>/dev/null; then
    run_build avx2 -DCMAKE_BUILD_TYPE=Release -DRVKEC_AVX2=ON
  fi
  if [ "$(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null | grep -ow -E 'avx512f|avx512bw|avx512vl|avx512vbmi|gfni' | sort -u | wc -l)" = 5 ]; then
    run_build avx512 -DCMAKE_BUILD_TYPE=Release -DRVKEC_AVX512=ON
  fi
  run_build portable -DCMAKE_BUILD_TYPE=Release -DRVKEC_SIMD=OFF
fi
wait_setup
# The packaging stage (scripts/test-package.sh): subproject and multiarch
# installs, the glibc-hwcaps levels, the Debian packages and the wheel.
t0=$SECONDS
JOBS=$jobs scripts/test-package.sh
timings+=("packages (build/multiarch, build/deb, scratch trees): $((SECONDS - t0)) s")
if [ "$cross" = 1 ]; then
  # A kernel built without 32-bit execution runs no -m32 program: the 32-bit
  # Linux tests then run under user-mode emulation (qemu-i386, from the
  # packages of scripts/setup.sh --cross), and Wine cannot start at all, so the
  # Windows build is compiled and its export tables checked, its programs
  # not run (cmake/rvkecWine.cmake finds that out and says so).
  linux32_args=()
  probe=$(mktemp -d)
  echo 'int main(void) { return 0; }' >"$probe/p.c"
  if gcc -m32 "$probe/p.c" -o "$probe/p" 2>/dev/null && ! "$probe/p" 2>/dev/null; then
    echo "== this kernel runs no 32-bit x86 programs: the 32-bit Linux tests run under $(command -v qemu-i386)"
    # The tool's tests start the tool as a process of its own, which the
    # emulator does not follow: the 32-bit build then leaves the tool out.
    linux32_args=(-DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v qemu-i386)" -DRVKEC_BUILD_TOOLS=OFF)
  fi
  rm -rf "$probe"
  run_build linux32 -DCMAKE_BUILD_TYPE=Release -DRVKEC_TEST_OPTIMIZE=-Og -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-linux-gnu.cmake \
    "${linux32_args[@]}"
  # The command-line tool is a Linux program; the Windows build is the DLL
  # pair, the demo and the tests. Wine now and then crashes a test program
  # in its own exit path after every test has passed; such a run is retried
  # (a failing assertion fails every try, and the same code also runs
  # natively and under the sanitizers above).
  RVKEC_CTEST_EXTRA="--repeat until-pass:3" run_build windows -DCMAKE_BUILD_TYPE=Release -DRVKEC_TEST_OPTIMIZE=-Og \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
    -DRVKEC_BUILD_TOOLS=OFF
fi
t0=$SECONDS
scripts/test-robustness.sh
timings+=("robustness (build/tsan, build/fuzz): $((SECONDS - t0)) s")
printf '   %s\n' "${timings[@]}"
echo "== all builds passed ($((SECONDS - start)) s)"
