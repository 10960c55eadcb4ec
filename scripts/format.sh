#!/usr/bin/env bash
# Formats every C++ file of the repository with .clang-format.
# Usage: scripts/format.sh [--check]
#   --check  changes nothing; lists the files that differ and fails if any do.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files '*.h' '*.cpp')
if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in $files; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done
  if [ ${#bad[@]} -ne 0 ]; then
    printf 'not formatted (run scripts/format.sh):\n' >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
else
  # shellcheck disable=SC2086
  clang-format -i $files
fi
