; SPDX-License-Identifier: GPL-3.0-or-later
; A short program for the trace: EI and the ROM switch each run the
; instruction after them at once, which the trace must show once.
        org 0x0000
        ei
        nop
        xor a
        out (0x1C),a            ; ROM switch, ROM stays mapped
        nop
        di
        ld bc,0x1234
loop:
        jr loop
