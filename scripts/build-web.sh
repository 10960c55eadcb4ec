#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the browser page into build/web/: index.html with the script, the
# WebAssembly module and the page's files beside it, the built-in ROM and
# the demonstration disk inside. Nothing is fetched from elsewhere when the
# page runs. The demonstration disk is made by a native build of kivrel-disk
# first (build/web-native), the page by emscripten (build/web-wasm).
# Usage: scripts/build-web.sh [--no-deps]
# Warnings are errors, as in the tests (KIVREL_WERROR=OFF in the environment
# lets them pass).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != "--no-deps" ]; then
  scripts/install-deps.sh
fi
jobs=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$PWD/build/ccache} CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
werror=-DKIVREL_WERROR=${KIVREL_WERROR:-ON}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Debian's emscripten runs its JavaScript tools with the system's node, which
# finds their modules only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

cmake -S . -B build/web-native -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKIVREL_BUILD_APP=OFF -DKIVREL_BUILD_TESTS=OFF "$werror" "${launcher[@]}" >/dev/null
cmake --build build/web-native -j "$jobs" --target kivrel-demo

emcmake cmake -S . -B build/web-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKIVREL_WEB_DEMO_DISK="$PWD/build/web-native/demo/kivrel-demo.1dd" \
  -DKIVREL_WEB_SITE_DIR="$PWD/build/web" "$werror" "${launcher[@]}" >/dev/null
cmake --build build/web-wasm -j "$jobs" --target kivrel-web
echo "build-web: the page is in build/web (scripts/serve-web.sh serves it)"
