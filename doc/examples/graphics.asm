; SPDX-License-Identifier: GPL-3.0-or-later
; graphics.asm: the 320 x 200 graphics in 16 colours, a palette entry
; changed, the border, a character pattern of its own, the text
; attributes over the graphics, and a frame interrupt handler of its own.
; ESC returns to the ROM.
;
;   z80asm -I doc/examples -o graphics.bin doc/examples/graphics.asm
;   kivrel-disk create graphics.1dd
;   kivrel-disk boot graphics.1dd graphics.bin --title "Graphics"
;   kivrel-headless --frames 120 --screenshot graphics.png graphics.1dd

        include 'smc777.inc'

FRAMES:         equ 0xF000      ; 2: frames counted by the handler (the test reads it)
BAR_TOP:        equ 48          ; raster lines of the colour bars
BAR_BOTTOM:     equ 151
SMILE:          equ 0x01        ; the character code given a new pattern

        org 0x4000

start:
        di
        ld hl, 0
        ld (FRAMES), hl
        ld hl, frame_handler    ; the ROM's interrupt entry (0038) jumps
        ld (INT_HOOK_ADDRESS), hl ; through INT_HOOK: point it here

        xor a                   ; 80 columns, 320 x 200 in 16 colours
        out (VIDEO_MODE), a
        call ROM_CLS
        ld a, 1
        out (BORDER), a         ; the border shows graphics colour 1

        ; Sixteen bars of 20 dots: colour n fills byte columns 10n-10n+9,
        ; each byte two dots of colour n (high nibble left). The bytes of a
        ; raster line have consecutive addresses.
        ld d, BAR_TOP
bar_line:
        push de
        ld e, 0
        call gram_address       ; HL: the line's first byte
        ld e, 0                 ; E: the colour
bar_colour:
        ld a, e
        rlca
        rlca
        rlca
        rlca
        or e                    ; two dots of colour E
        ld d, 10
bar_byte:
        ld b, l                 ; B: address bits 7-0
        ld c, h
        set 7, c                ; the port: 0x80 + address bits 14-8
        out (c), a
        inc hl
        dec d
        jr nz, bar_byte
        inc e
        bit 4, e
        jr z, bar_colour
        pop de
        inc d
        ld a, d
        cp BAR_BOTTOM + 1
        jr nz, bar_line

        ; A pattern of its own for character SMILE: 8 bytes, the top line
        ; first, bit 7 the leftmost dot.
        ld hl, smile_pattern
        ld b, SMILE * 8         ; the pattern's address is code * 8: its low
        ld c, PCG_PORT          ; byte in B, its high byte (0 here) in the port
        ld d, 8
pattern_line:
        ld a, (hl)
        out (c), a
        inc hl
        inc b
        dec d
        jr nz, pattern_line

        ; The title, and one row in each background over the bars.
        ld a, WHITE
        call ROM_SETATTR
        ld de, 0x0100
        call ROM_LOCATE
        ld hl, text_title
        call ROM_PUTSTR
        ld hl, attribute_rows
        ld d, 7                 ; text row
attribute_row:
        ld a, (hl)
        or a
        jr z, attributes_done
        inc hl
        call ROM_SETATTR
        ld e, 4
        call ROM_LOCATE
        call ROM_PUTSTR         ; HL moves past the text's 0
        inc d
        inc d
        inc d
        jr attribute_row
attributes_done:

        ld a, 1                 ; the frame interrupt on
        out (IRQ_MASK), a
        ei
wait:
        halt                    ; sleeps until the next frame interrupt
        ld hl, (FRAMES)
        ld a, l
        cp 50
        jr nz, check_key
        ld a, h
        or a
        jr nz, check_key
        ; Frame 50: palette entry 15 becomes orange (red 15, green 8, blue 0).
        ld b, 0 * 16 + 15       ; B = component * 16 + entry: red of 15
        ld c, PALETTE
        ld a, 0xF0              ; the intensity is the high nibble
        out (c), a
        ld b, 1 * 16 + 15       ; green
        ld a, 0x80
        out (c), a
        ld b, 2 * 16 + 15       ; blue
        xor a
        out (c), a
check_key:
        call ROM_SCANKEY
        cp 0x1B                 ; ESC
        jr nz, wait
        di
        xor a
        out (IRQ_MASK), a
        ret                     ; the ROM's monitor puts its own handler back

; frame_handler: reached from 0038 through INT_HOOK at every frame end while
; the frame interrupt is on and interrupts are enabled.
frame_handler:
        push hl
        ld hl, (FRAMES)
        inc hl
        ld (FRAMES), hl
        pop hl
        ei
        reti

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

smile_pattern:
        db 0x3C, 0x42, 0xA5, 0x81, 0xA5, 0x99, 0x42, 0x3C

text_title:
        db "320 x 200 in 16 colours: palette entries 0-15 from the left ", SMILE, 0

attribute_rows:
        db WHITE
        db "Colour 7, no background: the graphics show around the letters.", 0
        db BLUE | BG_WHITE
        db "Colour 1 on colour 7.", 0
        db YELLOW | BG_BLACK
        db "Colour 6 on colour 0.", 0
        db RED | BG_INVERSE
        db "Colour 4 on colour 15 - 4 = 11.", 0
        db RED | BG_BLACK | REVERSE
        db "Colour 4 on colour 0, reversed.", 0
        db 0
