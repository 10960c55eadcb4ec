# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the end-to-end scripts.
#
# find_window PATTERN SECONDS prints the first visible window whose name
# matches, waiting up to SECONDS for it. Each look is a fresh xdotool: one
# that meets a window closing under it (a pop-up menu going away) dies of
# Xlib's BadWindow error, and the next look carries on.
find_window() {
    local pattern=$1 tries=$(($2 * 5)) found
    while [ "$tries" -gt 0 ]; do
        found=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1) || true
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.2
        tries=$((tries - 1))
    done
    return 1
}
