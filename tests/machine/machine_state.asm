; SPDX-License-Identifier: GPL-3.0-or-later
; Leaves recognisable values in RAM, in the three video memories and in
; every processor register, then halts with interrupts disabled.
        org 0
        di
        ld sp, 0xE000
        ; RAM 0x8000-0x80FF: each byte holds the low byte of its address.
        ld hl, 0x8000
        ld b, 0
fill:   ld (hl), l
        inc hl
        djnz fill
        ; Video memories through their ports: B carries the address low byte.
        ld bc, 0x4105           ; CRAM 0x541
        ld a, 0xC3
        out (c), a
        ld bc, 0x2213           ; PCG 0x322
        ld a, 0x5A
        out (c), a
        ld bc, 0x77A5           ; GRAM 0x2577
        ld a, 0x96
        out (c), a
        ; The alternate set first, then the main set.
        ld a, 0x21
        ld bc, 0x2345
        ld de, 0x4567
        ld hl, 0x6789
        scf
        ex af, af'
        exx
        ld ix, 0x9ABC
        ld iy, 0xDEF0
        ld a, 0x3F
        ld i, a
        im 2
        ld bc, 0x1357
        ld de, 0x2468
        ld hl, 0xACE0
        ld sp, 0xBEEF
        ld a, 0x77
        or a
        halt
