; SPDX-License-Identifier: GPL-3.0-or-later
; ------------------------------------------------------------------ text
; Four pages: every attribute in 80 columns over coloured graphics; the
; ROM's whole font with its half-width katakana; 40 columns with its two
; text pages; kanji from the kanji ROM drawn into the graphics. RIGHT,
; SPACE or RETURN: next page, LEFT: back, ESC: the menu, P: flip the
; 40-column text page.

TEXT_PAGES:     equ 4

text_demo:
        ld a, 1
        call enter_screen
.text_demo_show:
        call blank_screen
        ld a, (SCREEN_PAGE)
        add a, a
        ld l, a
        ld h, 0
        ld de, text_pages
        add hl, de
        ld a, (hl)
        inc hl
        ld h, (hl)
        ld l, a
        call call_hl
        call frame_clock_restart
.text_demo_loop:
        call wait_frame
        call read_input
        call input_action
        cp ACTION_BACK
        jp z, menu
        cp ACTION_RIGHT
        jr z, .text_demo_next
        cp ACTION_SELECT
        jr z, .text_demo_next
        cp ACTION_LEFT
        jr z, .text_demo_previous
        cp 'p'
        jr z, .text_demo_flip
        cp 'P'
        jr z, .text_demo_flip
        jr .text_demo_loop
.text_demo_next:
        ld a, (SCREEN_PAGE)
        inc a
        cp TEXT_PAGES
        jr c, .text_demo_page
        xor a
        jr .text_demo_page
.text_demo_previous:
        ld a, (SCREEN_PAGE)
        or a
        jr nz, .text_demo_back
        ld a, TEXT_PAGES
.text_demo_back:
        dec a
.text_demo_page:
        ld (SCREEN_PAGE), a
        jr .text_demo_show
.text_demo_flip:
        ld a, (SCREEN_PAGE)
        cp 2
        jr nz, .text_demo_loop
        in a, (VIDEO_MODE)
        xor MODE_TEXT_PAGE1
        call set_video_mode
        jr .text_demo_loop

text_pages:
        dw attributes_page, font_page, wide_page, kanji_page

; title_hint: the text after the title's 0 goes to the right of the bar.
title_hint:
        ld de, 57
        jp print_at

; ---------------------------------------------------------- attributes
; Rows 3-10: foreground colours 0-7; columns: background none, colour 7,
; colour 0, colour 15 - foreground, then the same reversed (bit 5). The
; graphics beneath are bars in colours 8-15, which show through every
; transparent background.
TABLE_TOP:      equ 3
TABLE_LEFT:     equ 10

attributes_page:
        ld hl, bar_palette
        call load_palette
        ld d, 8 * 2             ; y: rows 2-14
.attributes_page_line:
        ld e, 0
        call gram_address
.attributes_page_bar:
        ld a, e
        rrca
        rrca
        rrca
        and 7
        or 8
        ld b, a
        rlca
        rlca
        rlca
        rlca
        or b
        call gram_put
        inc hl
        inc e
        ld a, e
        cp 160
        jr nz, .attributes_page_bar
        inc d
        ld a, d
        cp 8 * 15
        jr nz, .attributes_page_line

        ld hl, attributes_title
        call title_bar
        call title_hint
        ld hl, attributes_script
        call draw_script
        ld c, 0                 ; foreground
.attributes_page_row:
        ld b, 0                 ; column
.attributes_page_sample:
        push bc
        ld a, b
        and 3
        rlca
        rlca
        rlca
        or c
        bit 2, b
        jr z, .attributes_page_plain
        or REVERSE
.attributes_page_plain:
        ld (text_attr), a
        ld de, sample_text + 1
        call hex_text
        ld a, c
        add a, TABLE_TOP
        ld d, a
        ld a, b
        add a, a
        add a, a
        add a, a
        add a, b
        add a, TABLE_LEFT
        ld e, a
        ld hl, sample_text
        call print_at
        pop bc
        inc b
        ld a, b
        cp 8
        jr nz, .attributes_page_sample
        inc c
        ld a, c
        cp 8
        jr nz, .attributes_page_row
        ret

sample_text:
        db " 00 Kiv", 0

bar_palette:
        db 0, 0, 0, 0, 0, 15, 0, 15, 0, 0, 15, 15
        db 15, 0, 0, 15, 0, 15, 15, 15, 0, 15, 15, 15
        db 2, 2, 6, 2, 4, 7, 1, 6, 6, 2, 6, 3
        db 5, 6, 1, 7, 4, 1, 7, 2, 3, 5, 2, 6

attributes_title:
        db "Text: 80 columns, every attribute", 0
        db "1/4  ", 0x11, 0x10
        db " page  ESC menu", 0

attributes_script:
        db 2, 0, WHITE
        db "fg  bg:", 0
        db 2, 11, CYAN
        db "none", 0
        db 2, 20, CYAN
        db "7", 0
        db 2, 29, CYAN
        db "0", 0
        db 2, 38, CYAN
        db "15-fg", 0
        db 2, 47, CYAN
        db "R none", 0
        db 2, 56, CYAN
        db "R 7", 0
        db 2, 65, CYAN
        db "R 0", 0
        db 2, 74, CYAN
        db "R15-fg", 0
        db 3, 0, WHITE
        db "0 black", 0
        db 4, 0, WHITE
        db "1 blue", 0
        db 5, 0, WHITE
        db "2 green", 0
        db 6, 0, WHITE
        db "3 cyan", 0
        db 7, 0, WHITE
        db "4 red", 0
        db 8, 0, WHITE
        db "5 magenta", 0
        db 9, 0, WHITE
        db "6 yellow", 0
        db 10, 0, WHITE
        db "7 white", 0
        db 12, 0, WHITE
        db "Bit 6 blinks:  ", 1, BLINK | YELLOW
        db " 46 over the graphics ", 1, WHITE
        db "  ", 1, BLINK | BG_BLACK | CYAN
        db " 53 on colour 0 ", 1, WHITE
        db "  ", 1, BLINK | BG_WHITE | RED
        db " 4C on colour 7 ", 0
        db 13, 0, WHITE
        db "               ", 1, BLINK | REVERSE | GREEN
        db " 62 reversed ", 1, WHITE
        db "  ", 1, BLINK | BG_INVERSE | BLUE
        db " 59 on colour 14 ", 0
        db 14, 0, WHITE
        db "Bit 7 set:     ", 1, 0x80 | BLINK | RED
        db " C4: always colour 7 on the graphics, never blinking ", 0
        db 17, 0, CYAN
        db "Attribute bits: 2-0 colour, 4-3 background (none, colour 7, colour 0,", 0
        db 18, 0, CYAN
        db "colour 15 - foreground), 5 reverse (R), 6 blink. A background of none", 0
        db 19, 0, CYAN
        db "lets the graphics show through: here, bars in palette colours 8-15.", 0
        db 21, 0, WHITE
        db "The text and the graphics share the 16-colour palette: text uses", 0
        db 22, 0, WHITE
        db "colours 0-7 (and 8-15 as backgrounds), graphics all sixteen.", 0
        db 0xFF

; ---------------------------------------------------------- the font
; The 256 characters as a 16 x 16 table framed in double lines, coloured
; by kind, with a sentence in half-width katakana.
FONT_TOP:       equ 4
FONT_LEFT:      equ 26

font_page:
        ld hl, font_title
        call title_bar
        call title_hint
        ld hl, font_script
        call draw_script
        ld d, FONT_TOP - 2      ; the frame
        ld e, FONT_LEFT - 3
        ld hl, font_frame_top
        ld a, YELLOW
        ld (text_attr), a
        call print_at
        ld d, FONT_TOP + 16
        ld e, FONT_LEFT - 3
        ld hl, font_frame_bottom
        call print_at
        ld b, 17
        ld d, FONT_TOP - 1
.font_page_side:
        push bc
        ld a, YELLOW
        ld bc, 1 * 256 + 0xE1
        ld e, FONT_LEFT - 3
        push de
        call fill_row
        pop de
        ld a, YELLOW
        ld bc, 1 * 256 + 0xE1
        ld e, FONT_LEFT + 32
        push de
        call fill_row
        pop de
        inc d
        pop bc
        djnz .font_page_side
        ld c, 0                 ; code
.font_page_code:
        ld a, c
        rrca
        rrca
        rrca
        rrca
        and 0x0F
        add a, FONT_TOP
        ld d, a
        ld a, c
        and 0x0F
        add a, a
        add a, FONT_LEFT
        ld e, a
        call cell_of
        ld a, c
        rrca
        rrca
        rrca
        rrca
        and 0x0F
        push hl
        ld hl, font_row_colours
        add a, l
        ld l, a
        jr nc, .font_page_colour
        inc h
.font_page_colour:
        ld e, (hl)
        pop hl
        ld d, c
        call put_cell
        inc c
        jr nz, .font_page_code
        ld b, 16                ; the row and column labels
        ld c, 0
.font_page_label:
        push bc
        ld a, c
        rlca
        rlca
        rlca
        rlca
        ld de, label_text
        call hex_text
        ld a, CYAN
        ld (text_attr), a
        ld a, c
        add a, FONT_TOP
        ld d, a
        ld e, FONT_LEFT - 2
        ld hl, label_text
        call print_at
        ld a, c
        ld de, label_text
        call hex_text
        ld d, FONT_TOP - 1
        ld a, c
        add a, a
        add a, FONT_LEFT
        ld e, a
        ld hl, label_text + 1
        call print_at
        pop bc
        inc c
        djnz .font_page_label
        ret

label_text:
        db "00", 0

font_row_colours:
        db YELLOW, MAGENTA, WHITE, WHITE, WHITE, WHITE, WHITE, WHITE
        db GREEN, GREEN, CYAN, CYAN, CYAN, CYAN, MAGENTA, MAGENTA

font_frame_top:
        db 0xE2
        db 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0
        db 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0
        db 0xE0, 0xE0, 0xE3, 0
font_frame_bottom:
        db 0xE4
        db 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0
        db 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0, 0xE0
        db 0xE0, 0xE0, 0xE5, 0

font_title:
        db "Text: the ROM's font, 256 characters of 8 x 8 dots", 0
        db "2/4  ", 0x11, 0x10
        db " page  ESC menu", 0

font_script:
        db 5, 1, YELLOW
        db "00-1F lines,", 0
        db 6, 1, YELLOW
        db "arrows, suits", 0
        db 8, 1, WHITE
        db "20-7E ASCII", 0
        db 12, 1, GREEN
        db "80-9F blocks", 0
        db 14, 1, CYAN
        db "A1-DF half-width", 0
        db 15, 1, CYAN
        db "katakana", 0
        db 18, 1, MAGENTA
        db "E0-FF double", 0
        db 19, 1, MAGENTA
        db "lines, symbols", 0
        db 23, 8, WHITE
        db "Katakana: ", 1, CYAN
        ; "Konnichiwa. Kivrel no demo de, katakana o hyouji shite imasu."
        db 0xBA, 0xDD, 0xC6, 0xC1, 0xCA, 0xA1, ' ', 0xB7, 0xB3, 0xDE, 0xDA, 0xD9, ' ', 0xC9, ' '
        db 0xC3, 0xDE, 0xD3, ' ', 0xC3, 0xDE, ' ', 0xB6, 0xC0, 0xB6, 0xC5, ' ', 0xA6, ' '
        db 0xCB, 0xAE, 0xB3, 0xBC, 0xDE, ' ', 0xBC, 0xC3, ' ', 0xB2, 0xCF, 0xBD, 0xA1, 0
        db 0xFF

; ---------------------------------------------------------- 40 columns
; Two text pages share the cells: page 0 the even ones, page 1 the odd.
; Mode bit 6 chooses the page shown; P flips it.
wide_page:
        ld a, MODE_40_COLUMNS
        call set_video_mode
        ld hl, wide_title
        call title_bar
        ld hl, wide_script
        call draw_script
        ld a, 1                 ; now draw text page 1, still showing page 0
        ld (text_page), a
        ld hl, wide_title_page1
        call title_bar
        ld hl, wide_script_page1
        call draw_script
        xor a
        ld (text_page), a
        ret

wide_title:
        db "40 columns, text page 0   3/4  ESC menu", 0
wide_title_page1:
        db "40 columns, text page 1   3/4  ESC menu", 0

wide_script:
        db 2, 2, WHITE
        db "Wide characters, 16 dots across.", 0
        db 4, 2, YELLOW
        ; "Konnichiwa! Kore wa Kivrel no demo desu."
        db 0xBA, 0xDD, 0xC6, 0xC1, 0xCA, '!', ' ', 0xBA, 0xDA, 0xCA, ' ', 0xB7, 0xB3, 0xDE, 0xDA
        db 0xD9, ' ', 0xC9, ' ', 0xC3, 0xDE, 0xD3, ' ', 0xC3, 0xDE, 0xBD, 0xA1, 0
        db 6, 2, BLUE
        db "blue  ", 1, RED
        db "red  ", 1, MAGENTA
        db "magenta  ", 1, GREEN
        db "green", 0
        db 7, 2, CYAN
        db "cyan  ", 1, YELLOW
        db "yellow  ", 1, WHITE
        db "white", 0
        db 9, 2, BLACK | BG_WHITE
        db " black on colour 7 ", 0
        db 11, 2, WHITE | BLINK
        db "This line blinks (attribute 47).", 0
        db 13, 2, YELLOW | REVERSE
        db " Reversed: attribute 26. ", 0
        db 15, 2, GREEN | BG_INVERSE
        db " Green on colour 13: attribute 1A. ", 0
        db 18, 2, CYAN
        db "The odd cells hold a second page of", 0
        db 19, 2, CYAN
        db "text, shown by mode bit 6.", 0
        db 22, 2, WHITE
        db "P", 1, CYAN
        db ": show text page 1", 0
        db 0xFF

wide_script_page1:
        db 3, 2, YELLOW
        db "This is text page 1.", 0
        db 5, 2, WHITE
        db "In 40 columns each row shows every", 0
        db 6, 2, WHITE
        db "second cell. Page 0 takes the even", 0
        db 7, 2, WHITE
        db "cells, page 1 the odd ones, so a", 0
        db 8, 2, WHITE
        db "program can write one page while the", 0
        db 9, 2, WHITE
        db "other is on the screen, and switch", 0
        db 10, 2, WHITE
        db "between them at once.", 0
        db 13, 2, MAGENTA
        db 0xC0, 0xDE, 0xDC, 0xB2, ' ', 0xCB, 0xDF, 0xB0, 0xBC, 0xDE, ' ', 0xC3, 0xDE, 0xBD, 0xA1, 0
        db 22, 2, WHITE
        db "P", 1, CYAN
        db ": back to text page 0", 0
        db 0xFF

; ---------------------------------------------------------- kanji
; 16 x 16 glyphs read through ports 7E/7F (32 bytes a glyph, chosen by
; register B) and drawn into the 640 x 200 graphics, two cells wide and
; two rows high, in graphics values 1-3.
kanji_page:
        ld a, MODE_640 | MODE_VALUE3_WHITE
        call set_video_mode
        ld hl, kanji_title
        call title_bar
        call title_hint
        call kanji_present
        jr nz, .kanji_page_glyphs
        ld hl, no_kanji_script
        jp draw_script
.kanji_page_glyphs:
        ld hl, kanji_script
        call draw_script
        ld hl, sentence1
        ld de, 4 * 256 + 4
        call draw_sentence
        ld hl, sentence2
        ld de, 7 * 256 + 4
        call draw_sentence
        ld hl, 0x3021           ; the first kanji of JIS level 1, in rows
        ld (kanji_code), hl
        ld d, 12
.kanji_page_row:
        ld e, 4
.kanji_page_glyph:
        push de
        ld hl, (kanji_code)
        call draw_kanji
        ld hl, kanji_code
        inc (hl)
        pop de
        inc e
        inc e
        inc e
        ld a, e
        cp 76
        jr c, .kanji_page_glyph
        inc d
        inc d
        inc d
        ld a, d
        cp 21
        jr c, .kanji_page_row
        ret

; draw_sentence: the JIS codes at HL (ending with 0) from row D, column E.
draw_sentence:
        ld a, (hl)
        inc hl
        or a
        ret z
        ld b, a
        ld a, (hl)
        inc hl
        push hl
        ld l, a
        ld h, b
        push de
        call draw_kanji
        pop de
        pop hl
        inc e
        inc e
        inc e
        jr draw_sentence

; kanji_present: NZ when the glyph of 3021 is not all zero.
kanji_present:
        ld hl, 0x3021
        call read_glyph
        ld hl, glyph
        ld b, 32
        xor a
.kanji_present_byte:
        or (hl)
        inc hl
        djnz .kanji_present_byte
        or a
        ret

; read_glyph: the 32 bytes of JIS code HL into glyph.
read_glyph:
        ld a, h
        out (KANJI_HIGH), a
        ld a, l
        out (KANJI_LOW), a
        ld hl, glyph
        ld bc, KANJI_HIGH       ; B = 0: the first byte
.read_glyph_byte:
        in a, (c)
        ld (hl), a
        inc hl
        inc b
        ld a, b
        cp 32
        jr nz, .read_glyph_byte
        ret

; draw_kanji: the glyph of code HL with its top left at row D, column E,
; in graphics value 1, 2 or 3 by the code (red, green or white).
draw_kanji:
        push de
        ld a, l
        ld (glyph_value), a
        call read_glyph
        pop de
        ld a, (glyph_value)
.draw_kanji_value:
        cp 3
        jr c, .draw_kanji_mask
        sub 3
        jr .draw_kanji_value
.draw_kanji_mask:
        inc a                   ; 1-3
        ld hl, value_masks - 1
        add a, l
        ld l, a
        jr nc, .draw_kanji_masked
        inc h
.draw_kanji_masked:
        ld a, (hl)
        ld (glyph_value), a
        ld a, d                 ; the glyph's first raster line
        add a, a
        add a, a
        add a, a
        ld d, a
        ld a, e                 ; its first byte column
        add a, a
        ld e, a
        ld ix, glyph
        ld b, 16
.draw_kanji_line:
        push bc
        call gram_address
        ld a, (ix+0)
        call draw_eight_dots
        ld a, (ix+1)
        call draw_eight_dots
        inc ix
        inc ix
        inc d
        pop bc
        djnz .draw_kanji_line
        ret

; draw_eight_dots: 8 dots of A as two GRAM bytes of four 2-bit dots at
; HL, HL+1; HL moves on by 2.
draw_eight_dots:
        push af
        rrca
        rrca
        rrca
        rrca
        call .draw_eight_dots_half
        pop af
.draw_eight_dots_half:
        push hl
        and 0x0F
        ld hl, widened_nibbles
        add a, l
        ld l, a
        jr nc, .draw_eight_dots_widened
        inc h
.draw_eight_dots_widened:
        ld a, (glyph_value)
        and (hl)
        pop hl
        call gram_put
        inc hl
        ret

widened_nibbles:
        db 0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F
        db 0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF
value_masks:
        db 0x55, 0xAA, 0xFF

; "日本語の文字と漢字" and "漢字ＲＯＭから読んだ字形です"
sentence1:
        db 0x46, 0x7C, 0x4B, 0x5C, 0x38, 0x6C, 0x24, 0x4E, 0x4A, 0x38, 0x3B, 0x7A
        db 0x24, 0x48, 0x34, 0x41, 0x3B, 0x7A, 0
sentence2:
        db 0x34, 0x41, 0x3B, 0x7A, 0x23, 0x52, 0x23, 0x4F, 0x23, 0x4D, 0x24, 0x2B
        db 0x24, 0x69, 0x46, 0x49, 0x24, 0x73, 0x24, 0x40, 0x3B, 0x7A, 0x37, 0x41
        db 0x24, 0x47, 0x24, 0x39, 0

kanji_title:
        db "Text: kanji from the kanji ROM, 16 x 16 dots", 0
        db "4/4  ", 0x11, 0x10
        db " page  ESC menu", 0

kanji_script:
        db 2, 4, CYAN
        db "Two sentences, then the first kanji of JIS level 1 from code 3021:", 0
        db 22, 4, CYAN
        db "The glyphs are drawn into the 640 x 200 graphics in values 1, 2 and 3.", 0
        db 0xFF

no_kanji_script:
        db 4, 4, WHITE
        db "No kanji ROM is present.", 0
        db 6, 4, CYAN
        db "The kanji ROM is not part of Kivrel. Put your own kanjirom.dat", 0
        db 7, 4, CYAN
        db "(144,384 bytes) beside the program or, for an installed Kivrel, in", 0
        db 8, 4, WHITE
        db "~/.local/share/Kivrel/", 1, CYAN
        db " and start Kivrel again. This page then reads glyphs", 0
        db 9, 4, CYAN
        db "from it through ports 7E and 7F and draws two sentences and the", 0
        db 10, 4, CYAN
        db "first kanji of JIS level 1 into the graphics, 16 x 16 dots each.", 0
        db 0xFF

kanji_code:     dw 0
glyph_value:    db 0
glyph:          ds 32
