; SPDX-License-Identifier: GPL-3.0-or-later
; A picture for the headless runner's tests: 80 columns, graphics colour 5
; everywhere, a green border; 0x5A at RAM address 0x9000.
        org 0
        di
        ld sp, 0
        xor a
        out (0x20), a
        ld a, 2
        out (0x23), a
        ld hl, 0x8000           ; GRAM addresses 0x0000-0x7FFF through ports 0x80-0xFF
fill:
        ld a, h
        ld c, a                 ; port 0x80 + address bits 14-8 (H has bit 7 set)
        ld b, l
        ld a, 0x55
        out (c), a
        inc hl
        ld a, h
        or a
        jr nz, fill
        ld a, 0x5A
        ld (0x9000), a
        di
        halt
