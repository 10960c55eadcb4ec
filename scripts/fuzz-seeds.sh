#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target of a fuzz build over its seed corpus, one input at
# a time, then fuzzes it for a few seconds more starting from those seeds.
# A crash, a sanitizer report, a leak or a slow input fails the run, and the
# end of the target's log is shown.
# Usage: scripts/fuzz-seeds.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
build=$1
seconds=${2:-5}
seeds=$build/fuzz/seeds
export UBSAN_OPTIONS=print_stacktrace=1

ran=0
for target in "$build"/fuzz/kivrel_fuzz_*; do
  name=${target##*/kivrel_fuzz_}
  [ -x "$target" ] && [ "$name" != seeds ] || continue
  corpus=$seeds/$name
  if [ -z "$(ls -A "$corpus" 2>/dev/null)" ]; then
    echo "fuzz-seeds: no seeds for $name in $corpus" >&2
    exit 1
  fi
  work=$build/fuzz/corpus/$name
  log=$build/fuzz/$name.log
  rm -rf "$work"
  mkdir -p "$work"
  echo "fuzz-seeds: $name: $(ls "$corpus" | wc -l) seeds, then ${seconds}s of fuzzing"
  if ! { "$target" -timeout=20 "$corpus"/* &&
         "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 "$work" "$corpus"; } \
       >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz-seeds: $name failed; its log is $log" >&2
    exit 1
  fi
  ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
  echo "fuzz-seeds: no fuzz targets in $build/fuzz" >&2
  exit 1
fi
