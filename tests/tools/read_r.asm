; SPDX-License-Identifier: GPL-3.0-or-later
; Reads the R register twice, after the reset and after a wait, and lets
; the values show everywhere a headless run writes them: in RAM at 0x9000
; and 0x9001, in the first bytes of GRAM (the picture), and as the period of
; a PSG tone (the sound).
        org 0
        di
        ld sp, 0
        ld a, r
        ld (0x9000), a
        ld b, 200
wait:
        djnz wait
        ld a, r
        ld (0x9001), a
        xor a
        out (0x20), a           ; 80 columns, 640 x 200 graphics off: 320 x 200
        ld a, (0x9000)
        ld bc, 0x0080           ; GRAM address 0x0000
        out (c), a
        ld b, 0x01              ; GRAM address 0x0001
        ld a, (0x9001)
        out (c), a
        ld a, (0x9000)
        and 0x0F
        or 0x80                 ; tone period low bits of channel 0
        out (0x53), a
        ld a, 0x04              ; period high bits
        out (0x53), a
        ld a, 0x90              ; channel 0 at full volume
        out (0x53), a
        halt
