; SPDX-License-Identifier: GPL-3.0-or-later
; 320 x 200 sixteen-colour graphics with a grey ramp in the palette, the
; text colours switched to the fixed colours (port 0x51 function 6), and a
; border in graphics colour 12.
        include "prologue.inc"
        xor a
        out (0x20), a
        ld hl, bands16
        ld de, no_rows
        call gram_fill
        ; Palette entry n: grey n * 0x10, entry 12 red.
        ld b, 0
ramp:
        ld a, b
        rlca
        rlca
        rlca
        rlca
        ld d, a
        ld e, a
        ld h, a
        call palette
        inc b
        ld a, b
        cp 16
        jr nz, ramp
        ld b, 12
        ld de, 0xF000
        ld h, 0x00
        call palette
        ld a, 0x06              ; function 6, value 0: text slots from the fixed colours
        out (0x51), a
        ld a, 12
        out (0x23), a           ; border: graphics colour 12
        ; Text colours 0-7 as backgrounds (attributes 0x18-0x1F) and as
        ; foregrounds on black (0x10-0x17).
        ld c, 0x18
        ld hl, 0x0400
fixed_rows:
        push hl
        call cell_at
        ld a, c
        ld (text_attr), a
        ld de, fixed_line
        call print
        ld a, c
        and 0x17
        ld (text_attr), a
        ld de, fixed_line
        call print
        pop hl
        inc h
        inc h
        inc c
        ld a, c
        cp 0x20
        jr nz, fixed_rows
        ld a, 0x07
        ld (text_attr), a
        ld hl, 0x0000
        call cell_at
        ld de, title320
        call print
        include "epilogue.inc"

title320:
        db "320 X 200: GREY RAMP PALETTE, TEXT IN FIXED COLOURS, BORDER 12", 0
fixed_line:
        db " FIXED TEXT COLOURS ", 0
