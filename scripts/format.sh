#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats every C++ file of the repository with .clang-format, and starts
# every source, script and build file with the project's licence line
# (SPDX-License-Identifier: GPL-3.0-or-later).
# Usage: scripts/format.sh [--check]
#   --check  changes nothing; lists the files that differ and fails if any do.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files '*.h' '*.cpp')
licensed=$(git ls-files '*.h' '*.cpp' '*.js' '*.mjs' '*.py' '*.sh' '*.cmake' '*.asm' '*.inc' \
  'CMakeLists.txt' '*/CMakeLists.txt' .ci/run)
licence='SPDX-License-Identifier: GPL-3.0-or-later'

# The files whose first lines (after a #! line) do not name the licence.
unlicensed() {
  for f in $licensed; do
    head -n 3 "$f" | grep -q 'SPDX-License-Identifier' || echo "$f"
  done
}

if [ "${1:-}" = "--check" ]; then
  bad=()
  for f in $files; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done
  for f in $(unlicensed); do
    bad+=("$f (no licence line)")
  done
  if [ ${#bad[@]} -ne 0 ]; then
    printf 'not formatted (run scripts/format.sh):\n' >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
else
  for f in $(unlicensed); do
    case "$f" in
      *.h | *.cpp | *.js | *.mjs) line="// $licence" ;;
      *.asm | *.inc) line="; $licence" ;;
      *) line="# $licence" ;;
    esac
    if head -n 1 "$f" | grep -q '^#!'; then
      sed -i "1a $line" "$f"
    else
      sed -i "1i $line" "$f"
    fi
  done
  # shellcheck disable=SC2086
  clang-format -i $files
fi
