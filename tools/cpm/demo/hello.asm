; SPDX-License-Identifier: GPL-3.0-or-later
; A small CP/M program: prints a greeting through BDOS function 9, counts
; down a loop of Z80 instructions and returns to CP/M.
        org 0x0100
bdos:   equ 0x0005
        ld de, greeting
        ld c, 9
        call bdos
        ld b, 0
        ld hl, 0
spin:   inc hl
        djnz spin
        ld de, done
        ld c, 9
        call bdos
        jp 0
greeting:
        db "Kivrel Z80 says hello from CP/M.", 13, 10, "$"
done:
        db "Loop finished; back to CP/M.", 13, 10, "$"
