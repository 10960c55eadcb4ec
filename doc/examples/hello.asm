; SPDX-License-Identifier: GPL-3.0-or-later
; hello.asm: a complete Kivrel boot program. Text through the ROM's call
; table, a box in the 640 x 200 graphics, a tone on the PSG, then it waits
; for a key, shows its code and returns to the ROM's monitor.
;
;   z80asm -I doc/examples -o hello.bin doc/examples/hello.asm
;   kivrel-disk create hello.1dd
;   kivrel-disk boot hello.1dd hello.bin --title "Hello"
;   kivrel hello.1dd
;
; The ROM loads the program at 4000 (kivrel-disk's default load address)
; and jumps to its first byte with A = the boot drive, the stack in the
; ROM's work area and a return address to the ROM on it.

        include 'smc777.inc'

RESULT:         equ 0xF000      ; the code of the key pressed (the test reads it)
BOX_TOP:        equ 12          ; raster lines of the box
BOX_BOTTOM:     equ 51
BOX_LEFT:       equ 28          ; byte columns (4 dots each in 640 x 200)
BOX_RIGHT:      equ 99

        org 0x4000

start:
        ld a, MODE_640 | MODE_VALUE3_WHITE
        out (VIDEO_MODE), a     ; 80 columns, 640 x 200, value 3 white
        call ROM_CLS            ; also puts the display start at cell 0

        ld a, YELLOW
        call ROM_SETATTR
        ld de, 0x0310           ; row 3, column 16
        call ROM_LOCATE
        ld hl, text_hello
        call ROM_PUTSTR
        ld a, WHITE
        call ROM_SETATTR
        ld de, 0x0510
        call ROM_LOCATE
        ld hl, text_box
        call ROM_PUTSTR

        call draw_box

        ; PSG channel 0 at 440 Hz: 125875 / 440 = 286 = 0x11E.
        ld a, 0x80 | 0x0E       ; channel 0, low 4 bits of the period
        out (PSG), a
        ld a, 0x11              ; the high 6 bits
        out (PSG), a
        ld a, 0x90 | 0          ; channel 0, attenuation 0: the loudest
        out (PSG), a
        ld b, 30                ; half a second
        call ROM_WAITFRAMES
        ld a, 0x90 | 15         ; attenuation 15: silent
        out (PSG), a

        ld de, 0x0800
        call ROM_LOCATE
        ld hl, text_press
        call ROM_PUTSTR
        call ROM_GETKEY
        ld (RESULT), a
        ld hl, text_code
        call ROM_PUTSTR
        ld a, (RESULT)
        call ROM_PUTHEX
        ld a, 13
        call ROM_PUTCHAR
        ret                     ; back to the ROM, which enters its monitor

; draw_box: a frame of single white dots around the text.
draw_box:
        ld d, BOX_TOP
        call draw_row
        ld d, BOX_BOTTOM
        call draw_row
        ld d, BOX_TOP
db_side:
        ld e, BOX_LEFT
        call gram_address
        ld a, 0xC0              ; the byte's leftmost dot (bits 7-6) = 3
        call gram_or
        ld e, BOX_RIGHT
        call gram_address
        ld a, 0x03              ; its rightmost dot (bits 1-0) = 3
        call gram_or
        inc d
        ld a, d
        cp BOX_BOTTOM + 1
        jr nz, db_side
        ret

; draw_row: raster line D from BOX_LEFT to BOX_RIGHT, every dot value 3.
draw_row:
        ld e, BOX_LEFT
dr_byte:
        call gram_address
        ld a, 0xFF
        call gram_or
        inc e
        ld a, e
        cp BOX_RIGHT + 1
        jr nz, dr_byte
        ret

; gram_address: HL = the GRAM address of raster line D (0-199), byte
; column E (0-159) with the display start at cell 0:
; (D AND 7) * 4096 + (D / 8) * 160 + E. Keeps BC, DE.
gram_address:
        push bc
        ld a, d
        and 0xF8                ; (y / 8) * 8
        ld l, a
        ld h, 0
        add hl, hl
        add hl, hl              ; (y / 8) * 32
        ld b, h
        ld c, l
        add hl, hl
        add hl, hl              ; (y / 8) * 128
        add hl, bc              ; (y / 8) * 160
        ld c, e
        ld b, 0
        add hl, bc
        ld a, d
        and 7
        rlca
        rlca
        rlca
        rlca                    ; the raster line in bits 14-12
        or h
        ld h, a
        pop bc
        ret

; gram_or: the GRAM byte at HL gets the bits of A added. Keeps BC, DE, HL.
gram_or:
        push bc
        push de
        ld d, a
        ld b, l                 ; B: the address's low byte
        ld a, h
        or GRAM_PORT            ; C: 0x80 + its high byte
        ld c, a
        in a, (c)
        or d
        out (c), a
        pop de
        pop bc
        ret

text_hello:
        db "Hello from a Kivrel boot disk!", 0
text_box:
        db "A box in the 640 x 200 graphics.", 0
text_press:
        db "Press a key.", 13, 0
text_code:
        db "Its code is ", 0
