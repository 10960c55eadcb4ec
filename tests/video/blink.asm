; SPDX-License-Identifier: GPL-3.0-or-later
; Blinking characters with every kind of background and a blinking cursor
; (R10 = 0x40, period 16) over graphics colour bands.
        include "prologue.inc"
        xor a
        out (0x20), a
        ld hl, bands16
        ld de, no_rows
        call gram_fill
        ld hl, attributes
        ld b, 0x02              ; first row
blink_rows:
        ld a, (hl)
        or a
        jr z, blink_done
        ld (text_attr), a
        inc hl
        push hl
        ld h, b
        ld l, 4
        call cell_at
        ld a, (text_attr)
        call put_hex
        inc hl
        ld de, blink_line
        call print
        pop hl
        inc b
        inc b
        jr blink_rows
blink_done:
        ld b, 10
        ld a, 0x40              ; blinking cursor, period 16, from raster 0
        call crtc
        ld b, 14
        ld a, 0x03
        call crtc
        ld b, 15
        ld a, 0x84              ; cell 0x384: row 11, column 20
        call crtc
        include "epilogue.inc"

; Attributes, one row each: blink on transparent, on text colour 7, on
; text colour 0, on 15 - foreground, reverse blink, and bit 7 with bit 6
; (no blink).
attributes:
        db 0x47, 0x4A, 0x52, 0x59, 0x61, 0x73, 0xC7, 0x00
blink_line:
        db "BLINKING TEXT ON EVERY KIND OF BACKGROUND", 0
