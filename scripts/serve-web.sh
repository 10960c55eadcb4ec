#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Serves the page built by scripts/build-web.sh on this computer only.
# Usage: scripts/serve-web.sh [PORT]   (default 8777)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8777}
if [ ! -f build/web/index.html ]; then
  echo "serve-web: build/web/index.html is missing; run scripts/build-web.sh first" >&2
  exit 1
fi
echo "serve-web: Kivrel in the browser at http://localhost:$port/ (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
