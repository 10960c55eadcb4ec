; SPDX-License-Identifier: GPL-3.0-or-later
; ------------------------------------------------------------------ sound

; beep: about 0.1 s of a 1.2 kHz square wave on the beeper (at 4 MHz; the
; pitch follows the processor clock). Keeps every register but F.
beep:
        push af
        push bc
        push de
        ld de, 240              ; half periods
        ld c, BEEP_HIGH
bp_half:
        ld a, c
        out (SYSTEM_CONTROL), a
        xor BEEP_HIGH ^ BEEP_LOW
        ld c, a
        ld b, 127               ; about 1650 cycles
bp_wait:
        djnz bp_wait
        dec de
        ld a, d
        or e
        jr nz, bp_half
        ld a, BEEP_LOW
        out (SYSTEM_CONTROL), a
        pop de
        pop bc
        pop af
        ret

; T [period]: PSG channel 0 at the loudest for one second, or until ESC.
; The tone's frequency is 125875 / period Hz.
cmd_tone:
        call opt_number
        jr nc, ct_period
        ld hl, 0x011E
ct_period:
        push hl
        call end_of_line
        pop hl
        ld a, h
        or l
        jp z, out_of_range
        ld a, h
        cp 4
        jp nc, out_of_range
        call print_inline
        db "Tone: PSG channel 0, period ", 0
        call print_hex16
        call print_inline
        db " (ESC stops it).", 13, 0
        ld a, l
        and 0x0F
        or 0x80                 ; channel 0, low 4 bits of the period
        out (PSG), a
        ld b, 4
ct_shift:
        srl h
        rr l
        djnz ct_shift
        ld a, l
        and 0x3F                ; the high 6 bits
        out (PSG), a
        ld a, 0x90              ; channel 0 at attenuation 0
        out (PSG), a
        ld b, 60
ct_wait:
        call wait_frame
        call check_break
        jr c, ct_stop
        djnz ct_wait
ct_stop:
        jp psg_silence
