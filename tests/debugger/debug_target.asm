; SPDX-License-Identifier: GPL-3.0-or-later
; A program to debug, run as the system ROM: a routine reached by CALL and
; one by RST 08, a memory write and read, a port write and read, a DJNZ
; loop and a counting loop, then a known bug: SUM adds the table's five
; bytes but its loop runs four times, so TOTAL holds 0A instead of 0F.
; It ends halted with interrupts disabled.
        org 0
        di
        ld sp, 0xF000
        jp main

        ds 0x08 - $             ; the assembler does not pad for org
counter_rst:                    ; RST 08: counts its calls in RSTCOUNT
        ld hl, rstcount
        inc (hl)
        ret

        ds 0x38 - $
        ei
        reti

        ds 0x100 - $
main:   ld a, 0x05
        call double             ; A = 0A
after_call:
        ld (result), a          ; a write to RESULT
after_write:
        rst 0x08
after_rst:
        ld a, (source)          ; a read of SOURCE
after_read:
        ld a, 0x42
        out (0x40), a           ; port 40 is not decoded: nothing happens
after_out:
        in a, (0x40)
after_in:
        ld b, 3
spin:   djnz spin
after_spin:
        ld c, 0
count:  inc c
        ld a, c
        cp 5
        jr nz, count
        call sum
        ld (total), a
finish: halt

double: add a, a
        ret

; Adds the five bytes at TABLE into A (the bug: B should be 5).
sum:    ld hl, table
        xor a
        ld b, 4
sum_loop:
        add a, (hl)
        inc hl
        djnz sum_loop
        ret

table:  db 1, 2, 3, 4, 5
source: db 0x77

result:   equ 0x9000
rstcount: equ 0x9001
total:    equ 0x9002
