; SPDX-License-Identifier: GPL-3.0-or-later
; Writes sector 3 of track 0 on drive A and sector 1 of track 2 on drive B
; with the bytes 0, 1, 2, ... and halts. Used with kivrel-headless.
        org 0x0000
        di
        ld sp, 0xFFF0
        ld c, 0                 ; drive A, track 0, sector 3
        ld d, 0
        ld e, 3
        call write
        ld c, 1                 ; drive B, track 2, sector 1
        ld d, 2
        ld e, 1
        call write
        halt

write:
        ld a, c
        out (0x34), a
        ld a, 0x00              ; restore
        out (0x30), a
        in a, (0x30)
        ld a, d
        out (0x33), a
        ld a, 0x10              ; seek
        out (0x30), a
        in a, (0x30)
        ld a, e
        out (0x32), a
        ld a, 0xA0              ; write sector
        out (0x30), a
        ld b, 0
loop:
        in a, (0x30)
        bit 1, a
        ret z
        ld a, b
        out (0x33), a
        inc b
        jr loop
