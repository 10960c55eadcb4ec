#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, checks the formatting, builds every test and runs
# them: a Release build (which also compiles the benchmarks, and whose
# installation and Debian package are checked too), then an AddressSanitizer
# + UndefinedBehaviorSanitizer build, then the fuzz targets over their seeds.
# The desktop program's widget tests run on Qt's offscreen platform, its
# end-to-end test under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

scripts/format.sh --check

# The desktop program is named explicitly: a build folder kept from a run
# without it would otherwise leave its tests out without a word.
cmake -S . -B build/test-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVREL_WERROR=ON \
  -DKIVREL_BUILD_APP=ON -DKIVREL_BUILD_TESTS=ON -DKIVREL_BUILD_BENCH=ON
cmake --build build/test-release -j "$jobs"
ctest --test-dir build/test-release --output-on-failure -j "$jobs"
# The installation and the Debian package of that build.
scripts/check-install.sh build/test-release

# The browser page: test-web.sh builds it with emscripten (scripts/build-web.sh)
# and runs its tests in headless Chromium.
scripts/test-web.sh --no-deps

cmake -S . -B build/test-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIVREL_BUILD_APP=ON -DKIVREL_BUILD_TESTS=ON -DKIVREL_SANITIZE=ON -DKIVREL_WERROR=ON
cmake --build build/test-sanitize -j "$jobs"
# Leaks inside the system's font and display libraries are theirs, not ours.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/app/lsan.supp \
  ctest --test-dir build/test-sanitize --output-on-failure -j "$jobs"

# ---- fuzz targets: each over its seed corpus, then a few seconds of
# fuzzing from it (clang, libFuzzer with AddressSanitizer and UBSan) ----
CC=clang CXX=clang++ cmake -S . -B build/test-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIVREL_BUILD_FUZZ=ON -DKIVREL_BUILD_TESTS=OFF -DKIVREL_BUILD_APP=OFF -DKIVREL_WERROR=ON
cmake --build build/test-fuzz -j "$jobs"
scripts/fuzz-seeds.sh build/test-fuzz 5
# ---- end of the fuzz targets ----
