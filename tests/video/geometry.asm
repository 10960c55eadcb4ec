; SPDX-License-Identifier: GPL-3.0-or-later
; A 40-column, 12-row screen (R1 = 40, R6 = 12): a 320 x 192 picture in a
; 360 x 232 surface, with a green border.
        include "prologue.inc"
        xor a
        out (0x20), a
        ld hl, bands16
        ld de, no_rows
        call gram_fill
        ld b, 1
        ld a, 40
        call crtc
        ld b, 6
        ld a, 12
        call crtc
        ld a, 2
        out (0x23), a
        ld hl, 0
        ld c, 12
geometry_rows:
        ld de, geometry_line
        call print
        ld de, 40 - 16
        add hl, de
        dec c
        jr nz, geometry_rows
        include "epilogue.inc"

; 16 characters a row, then 24 cells of nothing.
geometry_line:
        db "40 X 12 SCREEN: ", 0
