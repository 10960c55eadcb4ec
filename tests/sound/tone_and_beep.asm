; SPDX-License-Identifier: GPL-3.0-or-later
; Plays a PSG tone at two levels, then a beeper square wave.
; The byte at PHASE tells the test which part is sounding:
;   1  PSG channel 0 at period 286 (440 Hz), attenuation 0, for about 0.5 s
;   2  the same tone at attenuation 5, for about 0.5 s
;   3  PSG silent; beeper square wave of 4029 cycles (999.75 Hz at 4 MHz),
;      1000 periods
;   4  done (halted with interrupts off)
PHASE:  equ 0x8000
PSG:    equ 0x53
SYSCTL: equ 0x1C
BEEPHI: equ 0x15                ; function 5, bit 4 set
BEEPLO: equ 0x05

        org 0
        di
        ld sp,0xFF00
        ld a,1
        ld (PHASE),a
        ld a,0x8E               ; channel 0, period low bits 0xE
        out (PSG),a
        ld a,0x11               ; period high bits: 0x11E = 286
        out (PSG),a
        ld a,0x90               ; channel 0 attenuation 0
        out (PSG),a
        call wait
        ld a,2
        ld (PHASE),a
        ld a,0x95               ; channel 0 attenuation 5
        out (PSG),a
        call wait
        ld a,0x9F               ; channel 0 silent
        out (PSG),a
        ld a,3
        ld (PHASE),a

        ; High half: 7 + 11 + 7 + 13 * 154 - 5 = 2022 cycles.
        ; Low half:  7 + 11 + 7 + 13 * 151 - 5 + 6 + 4 + 4 + 10 = 2007 cycles.
        ld de,1000
beep:   ld a,BEEPHI
        out (SYSCTL),a
        ld b,154
high:   djnz high
        ld a,BEEPLO
        out (SYSCTL),a
        ld b,151
low:    djnz low
        dec de
        ld a,d
        or e
        jp nz,beep

        ld a,4
        ld (PHASE),a
        halt

; About half a second at 4 MHz: 4 x 20979 x 24 cycles.
wait:   ld d,4
wait1:  ld bc,20979
wait2:  dec bc
        ld a,b
        or c
        jp nz,wait2
        dec d
        jp nz,wait1
        ret
