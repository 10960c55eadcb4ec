#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a few seconds
# from an empty corpus, so that they keep building and finding nothing.
# Usage: scripts/fuzz.sh [SECONDS]   (default 5 per target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
jobs=$(nproc)
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIVREL_BUILD_FUZZ=ON -DKIVREL_BUILD_TESTS=OFF -DKIVREL_BUILD_APP=OFF
cmake --build build/fuzz -j "$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
for target in build/fuzz/fuzz/kivrel_fuzz_*; do
  [ -x "$target" ] || continue
  rm -rf "${corpus:?}"/*
  echo "fuzzing $(basename "$target") for ${seconds} s"
  "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" 2>&1 | tail -n 1
done
