; SPDX-License-Identifier: GPL-3.0-or-later
; A typewriter, the system ROM of the desktop program's end-to-end run: a
; title on row 0, then every key typed appears from row 2 on (letters in
; upper case, the font has no others), RETURN starts a new line. The
; keyboard is polled with interrupts disabled.
cursor_row:     equ 0x8020
cursor_col:     equ 0x8021

        include "../video/prologue.inc"
        xor a
        out (0x20), a           ; 80 columns
        ld hl, 0x0000
        call cell_at
        ld de, title
        call print
        ld a, 2
        ld (cursor_row), a
        xor a
        ld (cursor_col), a
wait_key:
        in a, (0x1B)
        bit 0, a
        jr z, wait_key
        in a, (0x1A)
        cp 0x0D
        jr z, new_line
        cp 0x61
        jr c, upper
        cp 0x7B
        jr nc, upper
        and 0xDF
upper:
        cp 0x20
        jr c, wait_key
        cp 0x60
        jr nc, wait_key
        ld c, a
        ld a, (cursor_row)
        ld h, a
        ld a, (cursor_col)
        ld l, a
        call cell_at
        ld a, c
        call put_char
        ld a, (cursor_col)
        inc a
        ld (cursor_col), a
        cp 80
        jr nz, wait_key
new_line:
        xor a
        ld (cursor_col), a
        ld a, (cursor_row)
        inc a
        cp 25
        jr c, same_page
        ld a, 2
same_page:
        ld (cursor_row), a
        jr wait_key

title:
        db "KIVREL TYPEWRITER: TYPE BELOW", 0

        include "../video/video_lib.inc"
        include "../video/font.inc"
