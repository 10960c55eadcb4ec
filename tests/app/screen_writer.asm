; A program that keeps rewriting the whole 80 x 25 text screen, each pass
; with the characters moved on by one: the picture changes every frame.
; The system ROM of the pacing measurements.
pass:           equ 0x8020

        include "../video/prologue.inc"
        xor a
        out (0x20), a           ; 80 columns
        ld (pass), a
next_pass:
        ld hl, 0
        ld a, (pass)
        ld e, a
next_cell:
        ld a, l
        add a, e
        and 0x3F
        add a, 0x20             ; the font's codes 0x20-0x5F
        call put_char
        inc hl
        ld a, h
        cp 0x07                 ; 2000 = 0x07D0 cells
        jr c, next_cell
        ld a, l
        cp 0xD0
        jr c, next_cell
        ld a, (pass)
        inc a
        ld (pass), a
        jr next_pass

        include "../video/video_lib.inc"
        include "../video/font.inc"
