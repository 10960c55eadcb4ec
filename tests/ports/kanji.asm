; SPDX-License-Identifier: GPL-3.0-or-later
; Reads the 32 bytes of the glyph of code 0x4F7F to 0x8000 and those of the
; invalid code 0x5021 to 0x8020, choosing the byte with B.
        org 0
        di
        ld sp, 0
        ld a, 0x4F
        out (0x7E), a
        ld a, 0x7F
        out (0x7F), a
        ld hl, 0x8000
        call read_glyph
        ld a, 0x50
        out (0x7E), a
        ld a, 0x21
        out (0x7F), a
        call read_glyph
        di
        halt

; read_glyph: the 32 bytes of the selected code to HL onwards.
read_glyph:
        ld b, 0
        ld c, 0x7E
read_glyph_next:
        in a, (c)
        ld (hl), a
        inc hl
        inc b
        ld a, b
        cp 32
        jr nz, read_glyph_next
        ret
