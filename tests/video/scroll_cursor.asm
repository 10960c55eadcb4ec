; SPDX-License-Identifier: GPL-3.0-or-later
; Rows of text over per-row graphics stripes, scrolled by three rows
; through the CRT start address; an underline cursor drawn at one cell,
; then moved to another two frames later.
        include "prologue.inc"
        xor a
        out (0x20), a
        ld hl, no_columns
        ld de, row_stripes
        call gram_fill
        ld c, 0
scroll_rows:
        ld h, c
        ld a, c
        add a, a
        add a, a
        ld l, a                 ; column 4 * row
        call cell_at
        ld a, c
        and 7
        or 0x08                 ; foreground colour on text colour 7
        ld (text_attr), a
        ld de, row_label
        call print
        ld a, c
        call put_hex
        inc c
        ld a, c
        cp 25
        jr nz, scroll_rows

        ld b, 12
        xor a
        call crtc
        ld b, 13
        ld a, 240               ; start address 240: row 3 at the top
        call crtc
        ld b, 10
        ld a, 0x06              ; steady cursor, rasters 6-7
        call crtc
        ld b, 11
        ld a, 7
        call crtc
        ld b, 14
        ld a, 0x01
        call crtc
        ld b, 15
        ld a, 0x90              ; cell 0x190: row 5, column 0
        call crtc
        ld b, 2
        call wait_frames
        di
        ld b, 14
        ld a, 0x02
        call crtc
        ld b, 15
        ld a, 0xD1              ; cell 0x2D1: row 9, column 1
        call crtc
        include "epilogue.inc"

row_label:
        db "ROW ", 0
no_columns:
        ds 80, 0
; Graphics colour (both nibbles) per row: the sixteen colours, then again.
row_stripes:
        db 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99
        db 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11, 0x22, 0x33
        db 0x44, 0x55, 0x66, 0x77, 0x88
