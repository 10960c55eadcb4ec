#!/usr/bin/env bash
# Installs what is missing, builds Kivrel and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVREL_BUILD_TESTS=OFF
cmake --build build/release --target kivrel kivrel-demo
# With no disk named, the demonstration disk goes into drive A. The drives
# keep paths of at most 128 bytes, so a long absolute path becomes relative.
disk_named=no
for argument in "$@"; do
  case "$argument" in
    -*|*.sm7|*.SM7) ;;
    *) disk_named=yes ;;
  esac
done
if [ "$disk_named" = no ]; then
  demo_disk="$PWD/build/release/demo/kivrel-demo.1dd"
  [ ${#demo_disk} -le 128 ] || demo_disk=build/release/demo/kivrel-demo.1dd
  set -- "$demo_disk" "$@"
fi
exec build/release/src/app/kivrel "$@"
