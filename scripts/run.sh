#!/usr/bin/env bash
# Installs what is missing, builds Kivrel and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVREL_BUILD_TESTS=OFF
cmake --build build/release
if [ -x build/release/src/app/kivrel ]; then
  exec build/release/src/app/kivrel "$@"
fi
# Until the desktop program exists: the CP/M runner on our demonstration program.
exec build/release/tools/cpm/kivrel-cpm build/release/tools/cpm/hello.com
