; SPDX-License-Identifier: GPL-3.0-or-later
; A program for kivrel-headless's debugging options, loaded with --load-bin
; at 4000 while the built-in ROM's monitor runs: it prints a line through
; the ROM's call table, counts to five in a loop, stores the count at RESULT
; and returns to the ROM.
ROM_PUTSTR: equ 0x0103
ROM_LOCATE: equ 0x0115
RESULT:     equ 0xF000

        org 0x4000
start:  ld de, 0x0310           ; row 3, column 16
        call ROM_LOCATE
        ld hl, text
        call ROM_PUTSTR
        ld b, 0
count:  inc b
        ld a, b
        cp 5
        jr nz, count
stored: ld (RESULT), a
done:   ret

never:  halt                    ; nothing jumps here

text:   db "DEBUG OK", 0
