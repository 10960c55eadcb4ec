; SPDX-License-Identifier: GPL-3.0-or-later
; 80-column text with every attribute 0x00-0xFF over sixteen graphics colour
; bands, and a steady block cursor.
        include "prologue.inc"
        xor a
        out (0x20), a           ; 80 columns, 320 x 200 graphics
        ld hl, bands16
        ld de, no_rows
        call gram_fill

        ld hl, 0x0000
        call cell_at
        ld de, title
        call print

        ; Attribute a at row 2 + a / 16, column 8 + (a % 16) * 4: its value
        ; in hexadecimal and a W, all with that attribute.
        ld c, 0
grid:
        ld a, c
        ld (text_attr), a
        rrca
        rrca
        rrca
        rrca
        and 0x0F
        add a, 2
        ld h, a
        ld a, c
        and 0x0F
        add a, a
        add a, a
        add a, 8
        ld l, a
        call cell_at
        ld a, c
        call put_hex
        ld a, 'W'
        call put_next
        inc c
        jr nz, grid

        ld a, 0x07
        ld (text_attr), a
        ld hl, 0x1300           ; row 19
        call cell_at
        ld de, cursor_label
        call print
        ld b, 10
        xor a
        call crtc               ; R10 = 0x00: steady cursor from raster 0
        ld b, 11
        ld a, 7
        call crtc               ; R11 = 7
        ld b, 14
        ld a, 0x05
        call crtc
        ld b, 15
        ld a, 0xFA
        call crtc               ; cursor at cell 0x5FA: row 19, column 10
        include "epilogue.inc"

title:
        db "KIVREL 80 COLUMNS: ATTRIBUTES 00-FF OVER GRAPHICS COLOURS 0-15", 0
cursor_label:
        db "CURSOR:", 0
