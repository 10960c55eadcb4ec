; SPDX-License-Identifier: GPL-3.0-or-later
; ------------------------------------------------------------------ kanji
; J [code]: two lines of 16 glyphs of the kanji ROM from a JIS code on
; (default 3021). A glyph is 16 x 16 dots, read as 32 bytes: dot row r is
; bytes 2r (left half) and 2r+1 (right half), bit 7 leftmost. It is drawn
; into the graphics memory under a blank text area of 2 x 2 cells, in
; colour 7 of the 640 x 200 mode, so it scrolls with the text.

GLYPHS_PER_LINE: equ 16
GLYPH_FIRST_COLUMN: equ 6
GLYPH_STEP:     equ 4

cmd_kanji:
        call opt_number
        jr nc, cj_code
        ld hl, 0x3021
cj_code:
        push hl
        call end_of_line
        pop hl
        ld (KANJI_CODE), hl
        ld a, (KANJI_PRESENT)
        or a
        jr nz, cj_present
        call print_inline
        db "There is no kanji ROM (kanjirom.dat).", 13, 0
        ret
cj_present:
        ld a, 1
        ld (GRAM_USED), a
        call kanji_line
        ; fall through for the second line
kanji_line:
        call fresh_line
        ld hl, (KANJI_CODE)
        call print_hex16
        call new_line
        call new_line
        ld a, (CUR_ROW)
        sub 2
        ld d, a                 ; the glyphs' upper text row
        ld e, GLYPH_FIRST_COLUMN
        ld b, GLYPHS_PER_LINE
kl_glyph:
        push bc
        push de
        call draw_kanji
        pop de
        pop bc
        ld a, e
        add a, GLYPH_STEP
        ld e, a
        call next_kanji_code
        djnz kl_glyph
        ret

; next_kanji_code: the next code of the JIS row, or the first of the next row.
next_kanji_code:
        ld hl, (KANJI_CODE)
        inc l
        ld a, l
        cp 0x7F
        jr c, nkc_store
        ld l, 0x21
        inc h
nkc_store:
        ld (KANJI_CODE), hl
        ret

; draw_kanji: the glyph of KANJI_CODE with its top-left cell at row D,
; column E.
draw_kanji:
        ld hl, (KANJI_CODE)
        call kanji_select
        ld hl, KANJI_BUF
        ld bc, KANJI_HIGH       ; B = 0: the first byte
dk_read:
        in a, (c)
        ld (hl), a
        inc hl
        inc b
        ld a, b
        cp 32
        jr nz, dk_read
        ld ix, KANJI_BUF
        ld c, 0                 ; dot row
dk_row:
        push de
        ld a, c
        cp 8
        jr c, dk_upper
        inc d                   ; rows 8-15: the lower text row
dk_upper:
        call cell_at            ; HL = the left cell
        ld a, c
        and 7
        ld b, a                 ; raster line within the cell
        ld a, (ix+0)
        call draw_dots
        inc hl
        ld a, h
        and 0x07
        ld h, a
        ld a, (ix+1)
        call draw_dots
        inc ix
        inc ix
        pop de
        inc c
        ld a, c
        cp 16
        jr nz, dk_row
        ret

; draw_dots: the 8 dots of A into cell HL, raster line B: two GRAM bytes of
; four 2-bit pixels each. Keeps BC, DE, HL.
draw_dots:
        push bc
        push de
        push hl
        ld e, a
        add hl, hl              ; GRAM offset of the cell's first byte
        ld a, b
        rlca
        rlca
        rlca
        rlca
        or h
        or GRAM_PORT
        ld c, a
        ld b, l
        ld a, e
        rrca
        rrca
        rrca
        rrca
        call widen_nibble
        out (c), a
        inc b
        ld a, e
        call widen_nibble
        out (c), a
        pop hl
        pop de
        pop bc
        ret

; widen_nibble: the low 4 bits of A as four 2-bit pixels of value 3.
widen_nibble:
        push hl
        and 0x0F
        ld l, a
        ld h, 0
        push de
        ld de, wide_nibbles
        add hl, de
        pop de
        ld a, (hl)
        pop hl
        ret

wide_nibbles:
        db 0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F
        db 0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF
