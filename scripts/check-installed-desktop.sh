#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed desktop program's first start, on an X display (run it
# under xvfb-run; scripts/check-install.sh does): the window must appear
# with the built-in ROM's mark in its title, run for a few seconds and close
# cleanly on SIGTERM, as its close box does.
#
# Usage: check-installed-desktop.sh KIVREL WORK_DIR [KEEP_DIR]
set -euo pipefail
kivrel=$1
work=$2
keep=${3:-}

fail() {
    echo "check-installed-desktop: $*" >&2
    exit 1
}

"$kivrel" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kivrel' | head -1) ||
    fail "no window appeared"
title=$(xdotool getwindowname "$window")
[[ "$title" == *"[内蔵ROM]"* ]] || fail "the title is \"$title\", without the built-in ROM's mark"
# Time for the built-in ROM to boot the disk and the demo to draw its menu.
sleep 5
import -window "$window" "$work/desktop.png"
if [ -n "$keep" ]; then cp "$work/desktop.png" "$keep/installed-desktop.png"; fi
kill -TERM "$pid"
waited=0
while kill -0 "$pid" 2>/dev/null; do
    sleep 0.2
    waited=$((waited + 1))
    [ $waited -lt 100 ] || fail "the program did not end"
done
wait "$pid" || fail "the program ended with status $?"
trap - EXIT
