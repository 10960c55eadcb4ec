; SPDX-License-Identifier: GPL-3.0-or-later
; Rewrites the whole screen over and over: all 4096 bytes of CRAM
; (characters and attributes of every cell) and one raster line of GRAM in
; every cell (4096 bytes, a different raster line each time), with values
; that change each time, then waits for the frame interrupt. The 8192
; writes take some 172,000 cycles: about three frames at 4 MHz, so there
; a frame shows about a third of the screen changed.
buffer: equ 0x8000              ; 256 bytes, incremented each time round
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
        ld hl, buffer
        ld b, 0
init:
        ld (hl), b
        inc hl
        djnz init
        im 1
        ld a, 1
        out (0x21), a           ; frame interrupt on
        ld e, 0                 ; raster line of this frame
frame:
        ld hl, buffer
        ld b, 0
bump:
        inc (hl)
        inc hl
        djnz bump
        ld c, 0x00              ; CRAM: ports 0x00-0x0F
cram_page:
        ld hl, buffer
        ld b, 0
        otir
        inc c
        ld a, c
        cp 0x10
        jr nz, cram_page
        ld a, e                 ; GRAM raster e: ports 0x80 + e * 16 ...
        rlca
        rlca
        rlca
        rlca
        or 0x80
        ld c, a
        ld d, 16
gram_page:
        ld hl, buffer
        ld b, 0
        otir
        inc c
        dec d
        jr nz, gram_page
        ld a, e
        inc a
        and 7
        ld e, a
        ei
        halt
        jr frame
