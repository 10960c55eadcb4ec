; SPDX-License-Identifier: GPL-3.0-or-later
; Reads port 0x51 (joystick port 1) 12000 times, over several frames, and
; counts the reads with bit 7 set (outside blanking) at 0x8000 (16-bit).
        org 0
        di
        ld sp, 0
        ld hl, 0                ; reads with bit 7 set
        ld de, 12000            ; reads to go
        ld bc, 0x0151           ; B bit 0 set: joystick port 1
next:
        in a, (c)
        rla
        jr nc, clear
        inc hl
clear:
        dec de
        ld a, d
        or e
        jr nz, next
        ld (0x8000), hl
        di
        halt
