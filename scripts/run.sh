#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Kivrel and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVREL_BUILD_TESTS=OFF
cmake --build build/release --target kivrel kivrel-demo
# With no disk named, the demonstration disk goes into drive A.
disk_named=no
for argument in "$@"; do
  case "$argument" in
    -*|*.sm7|*.SM7) ;;
    *) disk_named=yes ;;
  esac
done
if [ "$disk_named" = no ]; then
  set -- "$PWD/build/release/demo/kivrel-demo.1dd" "$@"
fi
exec build/release/src/app/kivrel "$@"
