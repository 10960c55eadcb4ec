#!/usr/bin/env bash
# Installs what is missing, builds Kivrel and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVREL_BUILD_TESTS=OFF
cmake --build build/release --target kivrel
exec build/release/src/app/kivrel "$@"
