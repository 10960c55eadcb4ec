; SPDX-License-Identifier: GPL-3.0-or-later
; ------------------------------------------------------------------ menu
; The title in big letters drawn from the ROM's font into the 16-colour
; graphics (their colours cycle through palette entries 8-13, which no
; text uses), and the five demonstrations. UP and DOWN (keys or joystick)
; choose, RETURN, SPACE or a trigger starts, 1-5 start directly, M leaves
; for the ROM's monitor.

ITEM_COUNT:     equ 5
ITEM_FIRST_ROW: equ 8
ITEM_COLUMN:    equ 3
ITEM_WIDTH:     equ 74
RAINBOW_FIRST:  equ 8
RAINBOW_COUNT:  equ 6
HIGHLIGHT:      equ BLACK | BG_INVERSE      ; black on colour 15

menu:
        xor a
        call enter_screen
        ld hl, menu_palette
        call load_palette
        call draw_logo
        ld hl, menu_script
        call draw_script
        call draw_items
        ld de, 19 * 256 + ITEM_COLUMN
        ld bc, ITEM_WIDTH * 256 + 0x01  ; a line of the font's horizontal strokes
        ld a, BLUE
        call fill_row
        ld hl, cycle_rainbow
        call set_frame_work
        call frame_clock_restart
.menu_loop:
        call wait_frame
        call read_input
        call input_action
        cp ACTION_UP
        jr z, .menu_up
        cp ACTION_DOWN
        jr z, .menu_down
        cp ACTION_SELECT
        jr z, .menu_start
        cp 'm'
        jr z, .menu_monitor
        cp 'M'
        jr z, .menu_monitor
        sub '1'
        cp ITEM_COUNT
        jr nc, .menu_loop
        ld (menu_choice), a
        jr .menu_start
.menu_up:
        ld a, (menu_choice)
        or a
        jr nz, .menu_up_one
        ld a, ITEM_COUNT
.menu_up_one:
        dec a
        jr .menu_moved
.menu_down:
        ld a, (menu_choice)
        inc a
        cp ITEM_COUNT
        jr c, .menu_moved
        xor a
.menu_moved:
        ld (menu_choice), a
        call draw_items
        jr .menu_loop
.menu_start:
        ld a, (menu_choice)
        add a, a
        ld l, a
        ld h, 0
        ld de, demo_entries
        add hl, de
        ld a, (hl)
        inc hl
        ld h, (hl)
        ld l, a
        jp (hl)
.menu_monitor:
        di
        xor a
        out (IRQ_MASK), a
        call clear_frame_work
        call psg_silence
        ld a, WHITE
        call clear_text
        call clear_graphics
        ld hl, default_palette
        call load_palette
        ld a, MODE_640 | MODE_VALUE3_WHITE
        call set_video_mode
        call ROM_CLS            ; the ROM's cursor and display start to the top
        jp ROM_MONITOR

demo_entries:
        dw text_demo, graphics_demo, sound_demo, game_demo, disk_test

; draw_items: the five lines, the chosen one on a bar.
draw_items:
        ld hl, item_texts
        ld c, 0
.draw_items_item:
        push bc
        ld a, c
        add a, a
        add a, ITEM_FIRST_ROW
        ld d, a
        ld a, (menu_choice)
        cp c
        jr z, .draw_items_chosen
        push de
        push hl
        xor a                   ; no bar: transparent spaces
        ld e, ITEM_COLUMN
        ld bc, ITEM_WIDTH * 256 + ' '
        call fill_row
        pop hl
        pop de
        ld a, YELLOW            ; the number; the text changes colours itself
        ld (text_attr), a
        ld e, ITEM_COLUMN + 2
        call print_at
        jr .draw_items_next
.draw_items_chosen:
        push de
        push hl
        ld a, HIGHLIGHT
        ld e, ITEM_COLUMN
        ld bc, ITEM_WIDTH * 256 + ' '
        call fill_row
        pop hl
        pop de
        ld a, HIGHLIGHT
        ld (text_attr), a
        ld e, ITEM_COLUMN + 2
        call print_plain
.draw_items_next:
        pop bc
        inc c
        ld a, c
        cp ITEM_COUNT
        jr nz, .draw_items_item
        ret

; print_plain: prints the text at HL in text_attr, skipping its colour
; changes (the chosen line is all in the bar's colours).
print_plain:
        push de
        ld de, plain_line
.print_plain_copy:
        ld a, (hl)
        inc hl
        cp 1
        jr nz, .print_plain_store
        inc hl
        jr .print_plain_copy
.print_plain_store:
        ld (de), a
        inc de
        or a
        jr nz, .print_plain_copy
        pop de
        push hl
        ld hl, plain_line
        call print_at
        pop hl
        ret

; The big title: each dot of the font's letters becomes a block of 4 x 4
; dots (3 x 3 lit) in 320 x 200, coloured along the diagonals.
LOGO_Y:         equ 8
LOGO_X:         equ 32          ; byte column: dot 64

draw_logo:
        ld hl, logo_text
        ld c, 0                 ; letter
.draw_logo_letter:
        ld a, (hl)
        or a
        ret z
        push hl
        push bc
        ld l, a
        ld h, 0
        add hl, hl
        add hl, hl
        add hl, hl
        ld de, ROM_FONT
        add hl, de              ; the letter's pattern
        ld b, 0                 ; dot row
.draw_logo_row:
        push bc
        ld a, (hl)
        inc hl
        push hl
        ld e, a                 ; the row's dots
        ld a, c
        add a, b
.draw_logo_modulo:
        cp RAINBOW_COUNT
        jr c, .draw_logo_colour
        sub RAINBOW_COUNT
        jr .draw_logo_modulo
.draw_logo_colour:
        add a, RAINBOW_FIRST
        ld (logo_colour), a
        ld a, b
        add a, a
        add a, a
        add a, LOGO_Y
        ld d, a                 ; y of the block's top
        ld a, c
        add a, a
        add a, a
        add a, a
        add a, a                ; 16 byte columns a letter
        add a, LOGO_X
        ld (logo_x), a
        ld b, 8
.draw_logo_dot:
        sla e
        jr nc, .draw_logo_next_dot
        call logo_block
.draw_logo_next_dot:
        ld a, (logo_x)
        add a, 2
        ld (logo_x), a
        djnz .draw_logo_dot
        pop hl
        pop bc
        inc b
        ld a, b
        cp 8
        jr nz, .draw_logo_row
        pop bc
        pop hl
        inc hl
        inc c
        jr .draw_logo_letter

; logo_block: a block at y = D, byte column logo_x.
logo_block:
        push bc
        push de
        ld a, (logo_colour)
        ld b, a
        rlca
        rlca
        rlca
        rlca
        ld c, a                 ; colour in the left dot
        or b
        ld b, a                 ; colour in both dots
        ld a, (logo_x)
        ld e, a
        ld a, 3
.logo_block_line:
        push af
        call gram_address
        ld a, b
        call gram_put
        inc hl
        ld a, c
        call gram_put
        inc d
        pop af
        dec a
        jr nz, .logo_block_line
        pop de
        pop bc
        ret

; Frame work: every fourth frame the title's colours move on by one.
cycle_rainbow:
        ld a, (FRAMES)
        and 3
        ret nz
        ld a, (rainbow_phase)
        inc a
        cp RAINBOW_COUNT
        jr c, .cycle_rainbow_phase
        xor a
.cycle_rainbow_phase:
        ld (rainbow_phase), a
        ld d, a                 ; first colour
        ld e, RAINBOW_FIRST     ; entry
.cycle_rainbow_entry:
        ld a, d
        ld l, a
        add a, a
        add a, l                ; 3 * colour
        ld l, a
        ld h, 0
        ld bc, rainbow
        add hl, bc
        ld a, e
        push de
        call set_colour
        pop de
        inc d
        ld a, d
        cp RAINBOW_COUNT
        jr c, .cycle_rainbow_next
        ld d, 0
.cycle_rainbow_next:
        inc e
        ld a, e
        cp RAINBOW_FIRST + RAINBOW_COUNT
        jr nz, .cycle_rainbow_entry
        ret

rainbow:
        db 15, 3, 3, 15, 9, 1, 15, 15, 2, 3, 14, 4, 2, 10, 15, 11, 4, 15

menu_palette:
        db 0, 0, 0, 2, 5, 15, 2, 13, 4, 3, 12, 13
        db 15, 4, 4, 13, 5, 13, 15, 14, 5, 15, 15, 15
        db 15, 3, 3, 15, 9, 1, 15, 15, 2, 3, 14, 4
        db 2, 10, 15, 11, 4, 15, 1, 2, 6, 15, 13, 4

logo_text:
        db "KIVREL", 0

menu_script:
        db 5, 23, CYAN
        db "demonstration disk for the ", 1, WHITE
        db "SMC-777", 0
        db 20, 6, WHITE, 0x12
        db " ", 0x13, 1, CYAN
        db " or joystick: choose   ", 1, WHITE
        db "RETURN", 1, CYAN
        db ", "
        db 1, WHITE
        db "SPACE", 1, CYAN
        db " or trigger: start", 0
        db 21, 6, WHITE
        db "1", 1, CYAN
        db "-", 1, WHITE
        db "5", 1, CYAN
        db ": start one directly   ", 1, WHITE
        db "ESC", 1, CYAN
        db " in a demo: back here   ", 1, WHITE
        db "M", 1, CYAN
        db ": ROM monitor", 0
        db 24, 12, CYAN
        db "Kivrel demo disk 1.0 ", 0xF1
        db " original programs, free to copy and change", 0
        db 0xFF

item_texts:
        db "1  ", 1, WHITE
        db "Text       ", 1, CYAN
        db "40 and 80 columns, attributes, blinking, katakana, kanji", 0
        db "2  ", 1, WHITE
        db "Graphics   ", 1, CYAN
        db "16 and 4 colours, the palette, a Mandelbrot set, PCG", 0
        db "3  ", 1, WHITE
        db "Sound      ", 1, CYAN
        db "a tune in three voices with noise drums, the beeper", 0
        db "4  ", 1, WHITE
        db "Game       ", 1, CYAN
        db "Snake, by keyboard or joystick, high score on disk", 0
        db "5  ", 1, WHITE
        db "Disk test  ", 1, CYAN
        db "writes, reads back and compares a track in drive B", 0

menu_choice:    db 0
rainbow_phase:  db 0
logo_colour:    db 0
logo_x:         db 0
plain_line:     ds 80
