; SPDX-License-Identifier: GPL-3.0-or-later
; Reads the keyboard through its interrupt: every code the controller
; offers is stored with the status it came with, as (status, code) pairs
; from BUFFER on; COUNT holds the number of pairs. The main loop keeps
; reading the status port, which is what makes the controller offer the
; bytes of a paste and of a kana sequence.

BUFFER: equ 0x8000
POINTER: equ 0x7FF0
COUNT:  equ 0x7FF2

        org 0x0000
        di
        jp start

        ds 0x0038 - $           ; the assembler does not pad for org
keyboard_interrupt:
        push af
        push hl
        in a,(0x1B)
        bit 0,a
        jr z,no_code
        ld hl,(POINTER)
        ld (hl),a
        inc hl
        in a,(0x1A)
        ld (hl),a
        inc hl
        ld (POINTER),hl
        ld hl,COUNT
        inc (hl)
no_code:
        pop hl
        pop af
        ei
        reti

start:
        ld sp,0xF000
        ld hl,BUFFER
        ld (POINTER),hl
        xor a
        ld (COUNT),a
        im 1
        ld a,0x81               ; drop a stale request, enable the interrupt
        out (0x1B),a
        ei
poll:
        in a,(0x1B)
        jr poll
