; SPDX-License-Identifier: GPL-3.0-or-later
; keys.asm: the keyboard controller without the ROM's help. The program
; sets the key repeat and gives F1 codes of its own through the
; controller's command mode, then polls the status port and lists every
; code with the status it came with, in hexadecimal. ESC returns to the ROM.
;
;   z80asm -I doc/examples -o keys.bin doc/examples/keys.asm
;   kivrel-disk create keys.1dd
;   kivrel-disk boot keys.1dd keys.bin --title "Key codes"
;   kivrel-headless --frames 120 --key A@40+2 --key LSHIFT@60+6 --key A@62+2 \
;       --screenshot keys.png keys.1dd

        include 'smc777.inc'

COUNT:          equ 0xF000      ; codes received (the test reads these)
LOG:            equ 0xF001      ; code, status; code, status; ...
LOG_END:        equ 0xF0FF
ESC:            equ 0x1B

        org 0x4000

start:
        call ROM_CLS
        ld hl, text_title
        call ROM_PUTSTR
        xor a
        ld (COUNT), a

        ; Command mode: bit 4 written to the status port (normal mode).
        ld a, 0x10
        out (KEY_STATUS), a
        ; Repeat after 30 frames (command 01 1 0 nnnn: nnnn * 6 + 30) ...
        ld a, 0x60 | 0
        call key_command
        ; ... every 6 frames (01 0 0 nnnn: interval table entry 4).
        ld a, 0x40 | 4
        call key_command
        ; F1's column of the function-key table (10 1 0 cccc, column 1 =
        ; F1): three data bytes follow, without modifier, with SHIFT and
        ; with CTRL.
        ld a, 0xA0 | 1
        call key_command
        ld a, 0xF1
        out (KEY_DATA), a
        ld a, 0xF2
        out (KEY_DATA), a
        ld a, 0xF3
        out (KEY_DATA), a
        ; Back to normal mode (00 ......): the status port shows the key
        ; status again.
        xor a
        out (KEY_STATUS), a

        ld hl, LOG
wait_key:
        in a, (KEY_STATUS)
        bit 0, a                ; a code is ready
        jr z, wait_key
        ld c, a                 ; the status, with SHIFT (bit 6) and CTRL (bit 7)
        in a, (KEY_DATA)        ; reading the code clears bit 0
        ld (hl), a
        inc hl
        ld (hl), c
        inc hl
        ld b, a
        ld a, (COUNT)
        inc a
        ld (COUNT), a
        ld a, b
        call ROM_PUTHEX         ; the code ...
        ld a, ' '
        call ROM_PUTCHAR
        ld a, c
        call ROM_PUTHEX         ; ... and the status
        ld a, 13
        call ROM_PUTCHAR
        ld a, b
        cp ESC
        ret z                   ; back to the ROM
        ld a, l
        cp LOG_END & 0xFF
        jr c, wait_key
        ld hl, LOG              ; the log is full: start again
        jr wait_key

; key_command: writes the command A and waits until the controller says
; it is done (status 4) or ready for data (5); 7 is an error.
key_command:
        out (KEY_STATUS), a
kc_wait:
        in a, (KEY_STATUS)
        and 0x07
        cp 4
        ret nc
        jr kc_wait

text_title:
        db "Key codes: code, then status (bit 0 ready, 2 held, 6 SHIFT, 7 CTRL).", 13
        db "F1 types F1, F2 with SHIFT, F3 with CTRL. ESC ends.", 13, 0
