#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end run of the real kivrel program on an X display with a window
# manager (openbox, started here; run the script under xvfb-run): F10 fills
# the screen and a second F10 puts the window back where it stood at the
# size it had; the machine's state saved with Shift+F10 and loaded with
# Shift+F12 brings the picture back; Shift+F6 held plays backwards to the
# picture before keys were typed. The typewriter test program is the system
# ROM, so the picture changes only with the keys typed.
#
# Usage: e2e_wm.sh KIVREL TYPEWRITER.bin [KEEP_DIR]
#   KEEP_DIR: where the window pictures are left for a look (default: none).
set -euo pipefail
. "$(dirname "$0")/e2e_windows.sh"

kivrel=$1
rom=$2
keep=${3:-}

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/runtime" "$work/data" "$work/config"
chmod 700 "$work/runtime"
cp "$kivrel" "$work/kivrel"
cp "$rom" "$work/smcrom.dat"
printf '[Kivrel]\nDispSplash=false\nWindowScale=1\nRewind=true\n' > "$work/Kivrel.ini"

export SDL_AUDIODRIVER=dummy
export TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data
export XDG_CONFIG_HOME=$work/config HOME=$work

fail() {
    echo "e2e-wm: $*" >&2
    if [ -s "$work/openbox.log" ]; then sed 's/^/openbox: /' "$work/openbox.log" >&2; fi
    exit 1
}

# The window manager is ready once it names the current desktop.
openbox > "$work/openbox.log" 2>&1 &
waited=0
until xdotool get_desktop > /dev/null 2>&1; do
    sleep 0.2
    waited=$((waited + 1))
    [ $waited -lt 100 ] || fail "openbox did not start"
done

pid=
window=
start_program() {
    "$work/kivrel" &
    pid=$!
    window=$(find_window '^Kivrel' 30) || fail "no window appeared"
    focus_window
}

focus_window() {
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    xdotool mousemove --window "$window" 200 200
    local waited=0
    until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; do
        sleep 0.2
        waited=$((waited + 1))
        [ $waited -lt 50 ] || fail "the window did not get the keyboard"
        xdotool windowfocus "$window" 2>/dev/null || true
    done
    sleep 0.3
}

wait_exit() {
    local waited=0
    while kill -0 "$pid" 2>/dev/null; do
        sleep 0.2
        waited=$((waited + 1))
        [ $waited -lt 100 ] || fail "the program did not end"
    done
    wait "$pid" || fail "the program ended with status $?"
}

# The window's place and size on the screen as "X Y W H", taken by
# xdotool the same way each time (the frame openbox adds is left out).
geometry() {
    xdotool getwindowgeometry --shell "$window" |
        awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}'
}

# Waits up to ten seconds for the geometry to match the pattern.
wait_geometry() {
    local pattern=$1 what=$2 now tries=0
    while :; do
        now=$(geometry)
        [[ $now =~ $pattern ]] && return 0
        [ $tries -lt 50 ] || fail "$what: the window is at $now"
        tries=$((tries + 1))
        sleep 0.2
    done
}

# The picture: the bottom 680 x 440 of the window, below the menu bar.
capture() {
    import -window "$window" "$work/$1-window.png"
    convert "$work/$1-window.png" -gravity south -crop 680x440+0+0 +repage "$work/$1.png"
    if [ -n "$keep" ]; then cp "$work/$1-window.png" "$work/$1.png" "$keep/"; fi
}

differing() {
    compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true
}

# Takes the picture until two in a row are the same (the last keys drawn).
capture_settled() {
    local name=$1 tries=0
    capture "$name"
    while :; do
        sleep 0.3
        capture "$name-next"
        [ "$(differing "$name" "$name-next")" != "0" ] || return 0
        [ $tries -lt 30 ] || fail "$name: the picture does not settle"
        tries=$((tries + 1))
        mv "$work/$name-next.png" "$work/$name.png"
    done
}

# Takes the picture until it equals (or, with "differs", differs from)
# another one; a slow machine may still be drawing, or show a message.
expect_picture() {
    local name=$1 how=$2 other=$3 count tries=0
    while :; do
        capture "$name"
        count=$(differing "$name" "$other")
        if [ "$how" = equals ]; then [ "$count" = "0" ] && return 0; else
            [ "$count" != "0" ] && return 0
        fi
        [ $tries -lt 40 ] || fail "$name: $count pixels differ from $other (expected: $how)"
        tries=$((tries + 1))
        sleep 0.25
    done
}

start_program

# ---- F10: the whole screen, then back to the same place and size
read -r width height < <(xdotool getdisplaygeometry)
windowed=$(geometry)
read -r _ _ w h <<< "$windowed"
if [ "$w" -ge "$width" ] || [ "$h" -ge "$height" ]; then
    fail "the window fills the screen at the start: $windowed"
fi
xdotool key F10
wait_geometry "^0 0 $width $height\$" "full screen"
xdotool key F10
wait_geometry "^$windowed\$" "back from full screen (was $windowed)"
# The window manager may still move it once after the size came back.
sleep 0.5
[ "$(geometry)" = "$windowed" ] || fail "the window moved to $(geometry), was $windowed"
focus_window

# ---- Shift+F6 held: back to the picture before the keys
# Each hold plays back as many frames as it lasts; released, the machine
# plays on from there, and the typewriter only waits for keys, so the
# picture stays. Holds follow until the keys are all undone.
capture_settled empty
xdotool type --delay 60 "hello 777"
expect_picture typed differs empty
rewound=0
for _ in 1 2 3 4 5 6 7 8; do
    xdotool keydown shift F6
    sleep 1.5
    xdotool keyup F6 shift
    sleep 0.2
    capture_settled rewound
    if [ "$(differing rewound empty)" = "0" ]; then
        rewound=1
        break
    fi
done
[ $rewound -eq 1 ] || fail "the rewind did not reach the picture before the keys"

# ---- Shift+F10 saves, Shift+F12 loads
xdotool type --delay 60 "save"
xdotool key Return
expect_picture saved differs empty
capture_settled saved
xdotool key shift+F10
waited=0
until [ -s "$work/slot1.sm7" ]; do
    sleep 0.2
    waited=$((waited + 1))
    [ $waited -lt 50 ] || fail "Shift+F10 wrote no state file"
done
xdotool type --delay 60 "changed"
expect_picture changed differs saved
capture_settled changed
xdotool key shift+F12
expect_picture loaded equals saved

# Closed through the short pop-up's "q". A busy machine may take the key
# before the pop-up holds the keyboard: the pop-up is opened again then.
for _ in 1 2 3 4 5; do
    xdotool mousemove --window "$window" 300 300 click 3
    sleep 0.5
    xdotool key q
    waited=0
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt 15 ]; do
        sleep 0.2
        waited=$((waited + 1))
    done
    kill -0 "$pid" 2>/dev/null || break
    xdotool key Escape
done
wait_exit
echo "e2e-wm: passed"
