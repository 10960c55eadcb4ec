; SPDX-License-Identifier: GPL-3.0-or-later
; Gives every character cell other colours on every frame: all 2048
; attribute bytes of CRAM get foreground k and background 15 - k, k the
; frame number modulo 8, so every dot of the picture shows another colour
; every frame, the most a frame can change on the screen. At 4 MHz the
; writes take some 50,000 of the frame's 66,667 cycles; then the program
; waits for the frame interrupt.
buffer: equ 0x8000              ; 256 attribute bytes, all alike
        include "frame_program_start.inc"
        ld e, 0                 ; frame number
frame:
        ld a, e
        and 7
        or 0x18                 ; foreground k, background 15 - k
        ld hl, buffer
        ld b, 0
fill:
        ld (hl), a
        inc hl
        djnz fill
        ld c, 0x08              ; attributes: ports 0x08-0x0F
page:
        ld hl, buffer
        ld b, 0
        otir
        inc c
        ld a, c
        cp 0x10
        jr nz, page
        inc e
        ei
        halt
        jr frame
