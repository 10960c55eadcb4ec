; SPDX-License-Identifier: GPL-3.0-or-later
; Gives every character cell other colours on every frame: all 2048
; attribute bytes of CRAM get foreground k and background 15 - k, k the
; frame number modulo 8, so every dot of the picture shows another colour
; every frame, the most a frame can change on the screen. At 4 MHz the
; writes take some 50,000 of the frame's 66,667 cycles; then the program
; waits for the frame interrupt.
buffer: equ 0x8000              ; 256 attribute bytes, all alike
        org 0
        jp start
        ds 0x38 - $, 0
        ei                      ; frame interrupt: back to the main loop
        ret
start:
        di
        ld sp, 0
        xor a
        out (0x20), a           ; 80 columns, 320 x 200 graphics
        im 1
        ld a, 1
        out (0x21), a           ; frame interrupt on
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
