; SPDX-License-Identifier: GPL-3.0-or-later
; ------------------------------------------------------------- text screen
; 80 columns by 25 rows. The screen is a window on the ring of 2048 cells
; that the CRT controller shows from SCREEN_START on; scrolling moves the
; start by one row, so text and graphics scroll together without copying.

; putchar: prints A at the cursor. 13 starts a new line, 10 is ignored,
; 8 moves back one column, 12 clears the screen, 7 beeps; every other code
; is drawn with its pattern. Keeps every register but F.
putchar:
        cp 13
        jr z, new_line
        cp 10
        ret z
        cp 8
        jr z, backspace
        cp 12
        jp z, cls
        cp 7
        jp z, beep
; put_glyph: draws A at the cursor whatever its code and moves on; keeps
; every register but F.
put_glyph:
        push bc
        push de
        push hl
        push af
        ld de, (CUR_COL)        ; E = column, D = row
        call cell_at
        pop af
        push af
        call write_cell
        ld a, (CUR_COL)
        inc a
        cp COLUMNS
        jr c, pg_same_line
        call new_line
        jr pg_done
pg_same_line:
        ld (CUR_COL), a
pg_done:
        pop af
        pop hl
        pop de
        pop bc
        ret

backspace:
        push af
        ld a, (CUR_COL)
        or a
        jr z, bs_done
        dec a
        ld (CUR_COL), a
bs_done:
        pop af
        ret

; new_line: column 0 of the next row, scrolling at the bottom. Keeps every
; register but F.
new_line:
        push af
        push bc
        push de
        push hl
        xor a
        ld (CUR_COL), a
        ld a, (CUR_ROW)
        inc a
        cp ROWS
        jr c, nl_store
        call scroll_up
        ld a, ROWS - 1
nl_store:
        ld (CUR_ROW), a
        pop hl
        pop de
        pop bc
        pop af
        ret

; fresh_line: a new line unless the cursor is at the start of one.
fresh_line:
        push af
        ld a, (CUR_COL)
        or a
        call nz, new_line
        pop af
        ret

scroll_up:
        ld hl, (SCREEN_START)
        ld de, COLUMNS
        add hl, de
        ld a, h
        and 0x07
        ld h, a
        ld (SCREEN_START), hl
        call set_display_start
        ld d, ROWS - 1
        jp clear_row

; set_display_start: CRT controller registers 12 and 13 from HL.
set_display_start:
        ld a, 12
        out (CRTC_INDEX), a
        ld a, h
        out (CRTC_DATA), a
        ld a, 13
        out (CRTC_INDEX), a
        ld a, l
        out (CRTC_DATA), a
        ret

; cell_at: HL = the cell address of row D, column E. Keeps BC and DE.
cell_at:
        push bc
        ld l, d
        ld h, 0
        add hl, hl
        add hl, hl
        add hl, hl
        add hl, hl              ; row * 16
        ld b, h
        ld c, l
        add hl, hl
        add hl, hl              ; row * 64
        add hl, bc              ; row * 80
        ld c, e
        ld b, 0
        add hl, bc
        ld bc, (SCREEN_START)
        add hl, bc
        ld a, h
        and 0x07
        ld h, a
        pop bc
        ret

; write_cell: character A into cell HL with the attribute TEXT_ATTR.
; Keeps DE and HL; changes BC.
write_cell:
        ld b, l
        ld c, h                 ; CRAM_CHAR + page
        out (c), a
        ld a, (TEXT_ATTR)
        set 3, c                ; CRAM_ATTR + page
        out (c), a
        ret

; clear_row: row D becomes spaces in TEXT_ATTR, and its graphics are cleared
; when glyphs were drawn.
clear_row:
        ld e, 0
        call cell_at
        ld b, COLUMNS
cr_cell:
        push bc
        ld a, ' '
        call write_cell
        ld a, (GRAM_USED)
        or a
        call nz, clear_cell_graphics
        inc hl
        ld a, h
        and 0x07
        ld h, a
        pop bc
        djnz cr_cell
        ret

; clear_cell_graphics: the 16 GRAM bytes of cell HL (two per raster line).
; Keeps HL; changes BC and DE.
clear_cell_graphics:
        push hl
        add hl, hl
        ld a, h
        or GRAM_PORT
        ld c, a
        ld b, l
        ld e, 8
ccg_line:
        xor a
        out (c), a
        inc b
        out (c), a
        dec b
        ld a, c
        add a, 0x10             ; the next raster line
        ld c, a
        dec e
        jr nz, ccg_line
        pop hl
        ret

; cls: every cell blank in TEXT_ATTR, the display start and the cursor at
; the top left, and the graphics cleared when glyphs were drawn. Keeps
; every register but F.
cls:
        push af
        push bc
        push de
        push hl
        ld a, (GRAM_USED)
        or a
        call nz, clear_graphics
        ld c, CRAM_CHAR
        ld a, ' '
        call fill_video_pages
        ld c, CRAM_ATTR
        ld a, (TEXT_ATTR)
        call fill_video_pages
        ld hl, 0
        ld (SCREEN_START), hl
        ld (CUR_COL), hl        ; column and row
        call set_display_start
        pop hl
        pop de
        pop bc
        pop af
        ret

; fill_video_pages: A into the 8 pages of 256 bytes from port C on.
fill_video_pages:
        ld d, 8
fvp_page:
        ld b, 0
fvp_byte:
        out (c), a
        djnz fvp_byte           ; B = 0, 255, ..., 1
        inc c
        dec d
        jr nz, fvp_page
        ret

; clear_graphics: all 32 KB of GRAM to 0.
clear_graphics:
        ld c, GRAM_PORT
        xor a
cg_page:
        ld b, 0
cg_bytes:
        out (c), a
        dec b
        out (c), a
        dec b
        out (c), a
        dec b
        out (c), a
        djnz cg_bytes           ; B = 0, 255, ..., 1 in fours
        inc c
        jr nz, cg_page          ; ports 0x80-0xFF
        ld (GRAM_USED), a
        ret

; locate: the cursor to row D, column E (held inside the screen).
locate:
        push af
        ld a, d
        cp ROWS
        jr c, lo_row
        ld a, ROWS - 1
lo_row:
        ld (CUR_ROW), a
        ld a, e
        cp COLUMNS
        jr c, lo_column
        ld a, COLUMNS - 1
lo_column:
        ld (CUR_COL), a
        pop af
        ret

set_attribute:
        ld (TEXT_ATTR), a
        ret

; The CRT controller's cursor: steady on raster lines 6-7 at cell HL, or
; hidden.
show_cursor:
        ld a, 14
        out (CRTC_INDEX), a
        ld a, h
        out (CRTC_DATA), a
        ld a, 15
        out (CRTC_INDEX), a
        ld a, l
        out (CRTC_DATA), a
        ld a, 10
        out (CRTC_INDEX), a
        ld a, 0x06
        out (CRTC_DATA), a
        ret

hide_cursor:
        ld a, 10
        out (CRTC_INDEX), a
        ld a, 0x26
        out (CRTC_DATA), a
        ret

; ------------------------------------------------------------ printing
; putstr: prints the string at HL up to its 0; HL ends after the 0.
putstr:
        ld a, (hl)
        inc hl
        or a
        ret z
        call putchar
        jr putstr

; print_inline: prints the string that follows the call, then returns
; after it.
print_inline:
        ex (sp), hl
        call putstr
        ex (sp), hl
        ret

; print_hex8: A as two hexadecimal digits. Keeps every register but F.
print_hex8:
        push af
        rrca
        rrca
        rrca
        rrca
        call print_nibble
        pop af
        push af
        call print_nibble
        pop af
        ret

print_nibble:
        and 0x0F
        add a, '0'
        cp '9' + 1
        jr c, pn_digit
        add a, 'A' - '9' - 1
pn_digit:
        jp putchar

; print_hex16: HL as four hexadecimal digits.
print_hex16:
        ld a, h
        call print_hex8
        ld a, l
        jr print_hex8

; print_dec8: A in decimal without leading zeros.
print_dec8:
        push bc
        ld c, 0                 ; a digit was printed
        ld b, 100
        call pd_digit
        ld b, 10
        call pd_digit
        add a, '0'
        call putchar
        pop bc
        ret
pd_digit:
        push de
        ld d, '0' - 1
pd_count:
        inc d
        sub b
        jr nc, pd_count
        add a, b
        ld e, a
        ld a, d
        cp '0'
        jr nz, pd_print
        bit 0, c
        jr z, pd_skip
pd_print:
        call putchar
        ld c, 1
pd_skip:
        ld a, e
        pop de
        ret

; print_drive_letter: "A" for A = 0, "B" for A = 1.
print_drive_letter:
        add a, 'A'
        jp putchar

print_space:
        ld a, ' '
        jp putchar

; set_plain: the monitor's own white text.
set_plain:
        ld a, PLAIN
        ld (TEXT_ATTR), a
        ret
