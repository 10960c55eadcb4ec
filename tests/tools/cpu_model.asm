; SPDX-License-Identifier: GPL-3.0-or-later
; Tells the processor models apart, loaded with --load-bin at 4000: OR A on
; 28 sets flag bits 5 and 3 from the result on the chip (the exact model),
; while the default model never computes them (they stay 0 after XOR A).
RESULT: equ 0xF000

        org 0x4000
        xor a
        ld a, 0x28
        or a
        push af
        pop hl
        ld a, l
        and 0x28                ; flag bits 5 and 3 of F
        ld (RESULT), a
        ret
