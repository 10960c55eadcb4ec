#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the browser page (scripts/build-web.sh) and kivrel-headless, then
# runs the page's tests in Debian's Chromium, headless, from Node
# (tests/web: playwright-core drives the installed browser; no browser is
# downloaded).
# Usage: scripts/test-web.sh [--no-deps]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-web.sh "$@"
export CCACHE_DIR=${CCACHE_DIR:-$PWD/build/ccache} CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake --build build/web-native -j "$(nproc)" --target kivrel-headless kivrel-disk

cd tests/web
npm ci --no-audit --no-fund --loglevel=error
export KIVREL_WEB_SITE=$PWD/../../build/web
node --test --test-concurrency=1 page.test.mjs
