#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end run of the real kivrel program on an X display (run it under
# xvfb-run): the typewriter test program as the system ROM, keys typed into
# the window, a second start that must end at once, the window's picture
# compared with a baseline, the program closed through its pop-up menu and
# the settings file checked. A second run saves and exits ("保存して終了"),
# a third one must come back with the same picture. A fourth run has no
# smcrom.dat: the built-in ROM boots a disk opened through drive A's menu
# and file dialog, and the keys typed into the program on it are compared
# with a second baseline. A fifth run is handed a disk by a later start, as
# a double-click in the file manager does.
#
# Usage: e2e_run.sh KIVREL TYPEWRITER.bin BASELINE.png DISK.1dd DISK_BASELINE.png [KEEP_DIR]
#   KEEP_DIR: where the window pictures are left for a look (default: none).
set -euo pipefail
. "$(dirname "$0")/e2e_windows.sh"

kivrel=$1
rom=$2
baseline=$3
disk=$4
disk_baseline=$5
keep=${6:-}

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/tmp" "$work/runtime" "$work/data"
chmod 700 "$work/runtime"
cp "$kivrel" "$work/kivrel"
cp "$rom" "$work/smcrom.dat"
printf '[Kivrel]\nDispSplash=false\nWindowScale=1\n' > "$work/Kivrel.ini"

# No sound card here; the local socket of the single instance and Qt's
# runtime files stay in the work folder, so parallel runs do not meet.
export SDL_AUDIODRIVER=dummy
export TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/runtime XDG_DATA_HOME=$work/data HOME=$work

fail() {
    echo "e2e: $*" >&2
    exit 1
}

pid=
window=
start_program() {
    "$work/kivrel" &
    pid=$!
    window=$(find_window '^Kivrel' 30) || fail "no window appeared"
    # Keys go to the window under the pointer when no window manager runs.
    xdotool mousemove --window "$window" 200 200
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    sleep 0.5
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

# The picture: the bottom 680 x 440 of the window, below the menu bar.
# A slow machine (a sanitizer build, a busy computer) may still be drawing
# the last keys: the picture is taken again for up to ten seconds.
compare_picture() {
    local name=$1 expected=${2:-$baseline}
    local differing tries=0
    while :; do
        import -window "$window" "$work/$name-window.png"
        convert "$work/$name-window.png" -gravity south -crop 680x440+0+0 +repage "$work/$name.png"
        differing=$(compare -metric AE "$work/$name.png" "$expected" null: 2>&1) || true
        [ "$differing" != "0" ] && [ $tries -lt 20 ] || break
        tries=$((tries + 1))
        sleep 0.5
    done
    if [ -n "$keep" ]; then cp "$work/$name-window.png" "$work/$name.png" "$keep/"; fi
    [ "$differing" = "0" ] || fail "$name: $differing pixels differ from $expected"
}

# A command of the short pop-up, by its mnemonic.
popup_command() {
    xdotool mousemove --window "$window" 300 300 click 3
    sleep 0.5
    xdotool key "$1"
}

setting() {
    grep -E "^$1=" "$work/Kivrel.ini" | cut -d= -f2 | tr -d '\r'
}

type_text() {
    xdotool type --delay 60 "hello 777"
    xdotool key Return
    xdotool type --delay 60 "e2e"
    sleep 0.5
}

# ---- run 1: type, a second start, the picture, close
start_program
type_text
before=$(stat -c %Y "$work/Kivrel.ini")
timeout 20 "$work/kivrel" || fail "the second start did not end by itself"
kill -0 "$pid" || fail "the first program ended"
[ "$(stat -c %Y "$work/Kivrel.ini")" = "$before" ] || fail "the second start touched the settings"
compare_picture typed
popup_command q
wait_exit
[ "$(setting WindowScale)" = "1" ] || fail "WindowScale not kept"
[ "$(setting SaveExit)" = "false" ] || fail "SaveExit not false"
[ -n "$(setting WinPosX)" ] || fail "no window position written"
[ "$(setting DispSplash)" = "false" ] || fail "DispSplash not kept"

# ---- run 2: type again, save and exit
start_program
type_text
popup_command w
wait_exit
[ "$(stat -c %s "$work/autosave.sm7")" = "104930" ] || fail "no automatic snapshot"
[ "$(setting SaveExit)" = "true" ] || fail "SaveExit not set"

# ---- run 3: the snapshot comes back
start_program
compare_picture restored
popup_command q
wait_exit
[ "$(setting SaveExit)" = "false" ] || fail "SaveExit not cleared"

# ---- run 4: no smcrom.dat; a disk opened through drive A's menu boots
rm "$work/smcrom.dat"
cp "$disk" "$work/echo.1dd"
disk_before=$(md5sum < "$work/echo.1dd")
start_program
popup_command a
xdotool key o
chooser=$(find_window 'SMCディスクイメージの選択 A:' 20) || fail "no disk file dialog"
xdotool mousemove --window "$chooser" 20 20
xdotool windowfocus --sync "$chooser" 2>/dev/null || true
sleep 0.5
xdotool type --delay 20 "$work/echo.1dd"
xdotool key Return
waited=0
while xdotool search --onlyvisible --name 'SMCディスクイメージの選択' >/dev/null 2>&1; do
    sleep 0.2
    waited=$((waited + 1))
    [ $waited -lt 50 ] || fail "the disk file dialog stayed open"
done
xdotool mousemove --window "$window" 200 200
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.3
# The machine's reset boots drive A.
xdotool key F8
sleep 2
type_text
sleep 1
compare_picture booted "$disk_baseline"
popup_command q
wait_exit
[ "$(setting DiskA)" = "$work/echo.1dd" ] || fail "DiskA not the opened disk"
[ "$(setting LastDisk1)" = "$work/echo.1dd" ] || fail "the opened disk not first in the history"
[ "$(setting StartDir)" = "$work/" ] || fail "StartDir not the disk's folder"
[ "$(md5sum < "$work/echo.1dd")" = "$disk_before" ] || fail "the disk changed"

# ---- run 5: a later start names a disk; the running window takes it
cp "$disk" "$work/handed over.1dd"
start_program
timeout 20 "$work/kivrel" "$work/handed over.1dd" || fail "the start naming a disk did not end"
sleep 0.5
popup_command q
wait_exit
[ "$(setting DiskA)" = "$work/handed over.1dd" ] || fail "the disk of the later start not in drive A"
echo "e2e: passed"
