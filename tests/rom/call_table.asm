; SPDX-License-Identifier: GPL-3.0-or-later
; A Kivrel boot program that uses every entry of the ROM's call table and
; records what they returned at RESULT, then enters the monitor through the
; table. The test types one key ("q") for GETKEY and checks the screen, the
; records and drive B's image.
PUTCHAR:        equ 0x0100
PUTSTR:         equ 0x0103
GETKEY:         equ 0x0106
SCANKEY:        equ 0x0109
READSEC:        equ 0x010C
WRITESEC:       equ 0x010F
BEEP:           equ 0x0112
LOCATE:         equ 0x0115
CLS:            equ 0x0118
SETATTR:        equ 0x011B
PUTHEX:         equ 0x011E
MONITOR:        equ 0x0121
WAITFRAMES:     equ 0x0124
FRAME_COUNT:    equ 0xFC05

RESULT:         equ 0x9F00
; +0 frames counted by WAITFRAMES 10, +2 SCANKEY's A and flags, +4 GETKEY's
; key, +5 WRITESEC's carry, +6 READSEC's carry, +7 registers kept (1 = yes)

        org 0x8000
        call CLS
        ld a, 0x02              ; green
        call SETATTR
        ld de, 0x030A           ; row 3, column 10
        call LOCATE
        ld hl, text
        call PUTSTR
        ld a, 0x5A
        call PUTHEX
        ld a, '!'
        call PUTCHAR
        ld a, 0x07
        call SETATTR
        ; Registers the table keeps: BC, DE and HL across PUTCHAR and BEEP.
        ld bc, 0x1234
        ld de, 0x5678
        ld hl, 0x9ABC
        ld a, 13
        call PUTCHAR
        call BEEP
        ld a, b
        cp 0x12
        jr nz, changed
        ld a, c
        cp 0x34
        jr nz, changed
        ld a, d
        cp 0x56
        jr nz, changed
        ld a, e
        cp 0x78
        jr nz, changed
        ld a, h
        cp 0x9A
        jr nz, changed
        ld a, l
        cp 0xBC
        jr nz, changed
        ld a, 1
        ld (RESULT + 7), a
changed:
        ld hl, (FRAME_COUNT)
        push hl
        ld b, 10
        call WAITFRAMES
        ld hl, (FRAME_COUNT)
        pop de
        or a
        sbc hl, de
        ld (RESULT), hl
        call SCANKEY            ; nothing typed yet
        push af
        pop hl
        ld (RESULT + 2), hl
        ld hl, prompt
        call PUTSTR
        call GETKEY
        ld (RESULT + 4), a
        ; Sector 7 of track 5 on drive B from PATTERN, then back to 0xA000.
        ld a, 1
        ld de, 0x0507
        ld b, 1
        ld hl, pattern
        call WRITESEC
        ld a, 0
        adc a, 0
        ld (RESULT + 5), a
        ld a, 1
        ld de, 0x0507
        ld b, 1
        ld hl, 0xA000
        call READSEC
        ld a, 0
        adc a, 0
        ld (RESULT + 6), a
        jp MONITOR

text:
        db "green ", 0
prompt:
        db "Press a key: ", 0
pattern:
        ds 256, 0xC3
