; SPDX-License-Identifier: GPL-3.0-or-later
; Rewrites the whole screen over and over: all 4096 bytes of CRAM
; (characters and attributes of every cell) and one raster line of GRAM in
; every cell (4096 bytes, a different raster line each time), with values
; that change each time, then waits for the frame interrupt. The 8192
; writes take some 172,000 cycles: about three frames at 4 MHz, so there
; a frame shows about a third of the screen changed.
buffer: equ 0x8000              ; 256 bytes, incremented each time round
        include "frame_program_start.inc"
        ld hl, buffer
        ld b, 0
init:
        ld (hl), b
        inc hl
        djnz init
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
