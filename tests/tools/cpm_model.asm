; SPDX-License-Identifier: GPL-3.0-or-later
; A CP/M program that tells the two processor models apart: ADD copies
; bits 5 and 3 of its result into F in the exact model only.
        org 0x0100
        xor a
        add a,0x28
        push af
        pop bc                  ; C = F
        ld a,c
        and 0x28
        ld de,default_model
        jr z,print
        ld de,exact_model
print:  ld c,9
        call 0x0005
        jp 0x0000
default_model:
        db "model: default", 13, 10, "$"
exact_model:
        db "model: exact", 13, 10, "$"
