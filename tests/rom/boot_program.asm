; SPDX-License-Identifier: GPL-3.0-or-later
; A Kivrel boot program for the ROM tests, loaded at 8000 from 19 sectors
; (track 0, sectors 2-16, and track 1, sectors 1-4). It keeps the boot drive
; the ROM passed in A, prints a text from its last sector (so the whole
; program must have been loaded) through the call table, reads track 0,
; sector 1 back through the call table and returns to the ROM.
PUTSTR:         equ 0x0103
READSEC:        equ 0x010C
RESULT:         equ 0x9F00      ; boot drive, then the read's status and carry

        org 0x8000
start:
        ld (RESULT), a
        ld hl, far_text
        call PUTSTR
        ld a, (RESULT)
        ld de, 0x0001
        ld b, 1
        ld hl, 0xA000
        call READSEC
        ld (RESULT + 1), a
        ld a, 0
        adc a, 0
        ld (RESULT + 2), a
        ld (RESULT + 3), hl
        ld a, b
        ld (RESULT + 5), a
        ret

        ds 0x9200 - $, 0xE5
far_text:
        db "Hello from the boot disk", 13, 0
