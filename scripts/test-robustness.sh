#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The robustness stages of the test suite: the tests that run threads under
# ThreadSanitizer, then a short smoke of every libFuzzer harness on its seed
# corpus (RVKEC_FUZZ_SMOKE_SECONDS each, 15 by default: about a minute for
# all of them). Needs clang and its runtime (scripts/setup.sh installs them).
# Longer fuzzing runs: see the README.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
smoke=${RVKEC_FUZZ_SMOKE_SECONDS:-15}

t0=$SECONDS
echo "== build/tsan"
# Line tables only (-g1) and -O1, as the ASan + UBSan build in
# scripts/test.sh: at -O1 it compiles in about 60 % of the time -O2 takes, and
# its tests run no slower. The test programs' own sources are at -Og, as there.
tsan_flags="-O1 -g1 -DNDEBUG"
cmake -S . -B build/tsan -DRVKEC_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRVKEC_TSAN=ON -DRVKEC_TEST_OPTIMIZE=-Og \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$tsan_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$tsan_flags" >/dev/null
cmake --build build/tsan -j "$jobs"
# The library starts no thread of its own: its tests that share contexts
# across threads are the ones with something for ThreadSanitizer to see. The
# tool runs a thread per processor by default, so every test of it runs
# threads, but for the damage tables, which run the same worker pipeline
# over many files (ASan and UBSan take them in scripts/test.sh): a third of
# this stage's time on two cores.
export TSAN_OPTIONS=halt_on_error=1
ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 600 -L '^tool$' \
  -E '^(ForcedReports[.]|Format2[.]DamageTable|DirectOutput[.]FilesHoldExactly)'
ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 600 -LE '^tool$' -R '^Concurrency[.]|Thread'

tsan=$((SECONDS - t0))
t0=$SECONDS
echo "== build/fuzz"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DRVKEC_WERROR=ON -DRVKEC_FUZZ=ON -DRVKEC_FUZZ_SECONDS="$smoke" \
  -DRVKEC_BUILD_TESTS=OFF -DRVKEC_BUILD_EXAMPLES=OFF -DRVKEC_BUILD_TOOLS=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz -j "$jobs" --output-on-failure --timeout 600
fuzz=$((SECONDS - t0))
# On a processor with AVX-512 F/BW/VL/VBMI and GFNI, the codec harness also
# runs on the AVX-512 build (its kernels behind every export), compiled by
# clang as well.
t0=$SECONDS
extra=()
if [ "$(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null | grep -ow -E 'avx512f|avx512bw|avx512vl|avx512vbmi|gfni' | sort -u | wc -l)" = 5 ]; then
  echo "== build/fuzz-avx512"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz-avx512 -DRVKEC_WERROR=ON -DRVKEC_FUZZ=ON -DRVKEC_FUZZ_SECONDS="$smoke" -DRVKEC_AVX512=ON \
    -DRVKEC_BUILD_TESTS=OFF -DRVKEC_BUILD_EXAMPLES=OFF -DRVKEC_BUILD_TOOLS=OFF >/dev/null
  cmake --build build/fuzz-avx512 -j "$jobs" --target fuzz_codec
  ctest --test-dir build/fuzz-avx512 -R 'fuzz[.]fuzz_codec$' --output-on-failure --timeout 600
  extra+=("build/fuzz-avx512: $((SECONDS - t0)) s")
fi
printf '   %s\n' "build/tsan: $tsan s" "build/fuzz: $fuzz s" "${extra[@]}"
