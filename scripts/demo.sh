#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library and the rvkec tool, and runs `rvkec demo`: a sample text
# is protected (format 2), damaged with a zeroed run of sectors, changed bytes
# and an inserted byte, and repaired.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target rvkec >/dev/null
build/release/tools/rvkec/rvkec demo
