; SPDX-License-Identifier: GPL-3.0-or-later
; Copies four bytes into the RAM under the system ROM (writes always reach
; RAM) and halts: the memory dump must show them at 0x0000, while the
; disassembly decodes the ROM mapped there.
        org 0x0000
        di
        ld hl,pattern
        ld de,0x0000
        ld bc,4
        ldir
        halt
pattern:
        db 0xC3,0x00,0x80,0x76
