#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the desktop program while it paces a busy machine: the real
# kivrel binary at 4 MHz, every frame shown, window x2, running a Z80
# program of bench/ as its system ROM. Reports the program's CPU use over the
# measured time and how late paced frames started against their due time
# (the program's own record, written at exit when KIVREL_FRAME_LOG names a
# file).
#
# Usage: bench/desktop_pacing.sh [KIVREL] [SECONDS] [PROGRAM]
#   KIVREL   the program (default build/release/src/app/kivrel)
#   SECONDS  the measured time (default 30)
#   PROGRAM  the ROM's source in bench/ (default rewrite_screen.asm: all of
#            CRAM and a raster line of GRAM written every frame, which at
#            4 MHz takes some three frames, so about a third of the dot rows
#            show something new each frame; recolour_screen.asm: every dot
#            another colour every frame)
# Without a DISPLAY the run happens on Xvfb. Sound goes to SDL's dummy
# driver unless KIVREL_AUDIO_DRIVER names another.
set -euo pipefail
cd "$(dirname "$0")/.."
kivrel=${1:-build/release/src/app/kivrel}
seconds=${2:-30}
program=${3:-rewrite_screen.asm}
[ -x "$kivrel" ] || { echo "build it first: cmake --build build/release --target kivrel" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$kivrel" "$seconds" "$program"
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
z80asm -I bench -o "$work/smcrom.dat" "bench/$program"
cp "$kivrel" "$work/kivrel"
printf '[Kivrel]\nCPU_Speed=4\nFrameRate=1\nWindowScale=2\nDispSplash=false\nDispClock=true\n' \
    > "$work/Kivrel.ini"
mkdir -p "$work/tmp" "$work/runtime"
chmod 700 "$work/runtime"

export SDL_AUDIODRIVER=${KIVREL_AUDIO_DRIVER:-dummy}
export TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/runtime KIVREL_FRAME_LOG=$work/frames.txt
"$work/kivrel" &
pid=$!
timeout 30 xdotool search --sync --onlyvisible --name '^Kivrel' > /dev/null
# Keys and activation: the pointer over the window (no window manager).
window=$(xdotool search --onlyvisible --name '^Kivrel' | head -1)
xdotool mousemove --window "$window" 300 300
sleep 3

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
ticks_per_second=$(getconf CLK_TCK)
start_ticks=$(cpu_ticks "$pid")
start_time=$(date +%s.%N)
sleep "$seconds"
end_ticks=$(cpu_ticks "$pid")
end_time=$(date +%s.%N)
title=$(xdotool getwindowname "$window")
kill -TERM "$pid"
wait "$pid"

echo "window title at the end: $title"
awk -v t0="$start_ticks" -v t1="$end_ticks" -v hz="$ticks_per_second" \
    -v s0="$start_time" -v s1="$end_time" \
    'BEGIN { printf "cpu_percent_of_one_core %.1f over %.1f s\n", 100 * (t1 - t0) / hz / (s1 - s0), s1 - s0 }'
cat "$work/frames.txt"
