; SPDX-License-Identifier: GPL-3.0-or-later
; ------------------------------------------------------------------ core
; Start-up, the frame interrupt, frame waits, input, and the text,
; graphics and palette helpers every demo uses.

; The ROM starts the program with A = the boot drive, interrupts off.
start:
        di
        ld sp, STACK_TOP
        ld (boot_drive), a
        ld hl, FRAMES           ; the fixed variables start at 0
        ld de, FRAMES + 1
        ld bc, VARIABLES - FRAMES - 1
        ld (hl), 0
        ldir
        ld a, 0xC3              ; JP
        ld (INT_HOOK), a
        ld hl, frame_interrupt
        ld (INT_HOOK_ADDRESS), hl
        ld hl, no_frame_work
        ld (frame_work), hl
        im 1
        ld a, 0x80              ; keyboard: request dropped, interrupt off
        out (KEY_CONTROL), a
        call psg_silence
        call setup_crtc
        call load_high_score
        ld a, 1                 ; the frame interrupt
        out (IRQ_MASK), a
        ei
        jp menu

; 80 columns, 25 rows, the display start at cell 0, no cursor.
setup_crtc:
        ld hl, crtc_values
        ld b, crtc_values_end - crtc_values
.setup_crtc_register:
        ld a, (hl)
        out (CRTC_INDEX), a
        inc hl
        ld a, (hl)
        out (CRTC_DATA), a
        inc hl
        djnz .setup_crtc_register
        ret
crtc_values:
        db 1, 80, 6, 25, 10, 0x20, 12, 0, 13, 0, 14, 0x3F, 15, 0xFF
crtc_values_end:

; ------------------------------------------------------------ interrupt
; Runs at the start of every frame: counts it, plays the tune, and calls
; the current screen's frame work (palette cycling, animation).
frame_interrupt:
        push af
        push bc
        push de
        push hl
        push ix
        push iy
        ld hl, (FRAMES)
        inc hl
        ld (FRAMES), hl
        ld a, (TUNE_PLAYING)
        or a
        call nz, tune_tick
        ld hl, (frame_work)
        call call_hl
        pop iy
        pop ix
        pop hl
        pop de
        pop bc
        pop af
        ei
        reti

call_hl:
        jp (hl)
no_frame_work:
        ret

; set_frame_work: HL = a routine the interrupt calls every frame (keeps
; every register but F).
set_frame_work:
        di
        ld (frame_work), hl
        ei
        ret
clear_frame_work:
        push hl
        ld hl, no_frame_work
        call set_frame_work
        pop hl
        ret

; wait_frame: sleeps until the next frame starts. A loop that calls it once
; per frame and finds that frames passed meanwhile has overrun its frame:
; DROPPED counts those. With METER_ON set, the wait counts its idle rounds
; (35 cycles each) in IDLE_COUNT instead of sleeping. Keeps BC, DE.
wait_frame:
        push bc
        ld hl, (FRAMES)
        ld bc, (last_frame)
        or a
        sbc hl, bc
        jr z, .wait_frame_wait
        ld bc, (DROPPED)
        add hl, bc
        ld (DROPPED), hl
.wait_frame_wait:
        ld a, (FRAMES)
        ld b, a
        ld a, (METER_ON)
        or a
        jr nz, .wait_frame_meter
.wait_frame_sleep:
        halt
        ld a, (FRAMES)
        cp b
        jr z, .wait_frame_sleep
        jr .wait_frame_done
.wait_frame_meter:
        ld hl, 0
.wait_frame_spin:
        inc hl
        ld a, (FRAMES)
        cp b
        jr z, .wait_frame_spin
        ld (IDLE_COUNT), hl
.wait_frame_done:
        ld hl, (FRAMES)
        ld (last_frame), hl
        pop bc
        ret

; frame_clock_restart: the next wait_frame counts no overrun (after work
; that was not meant to fit in a frame, such as drawing a screen).
frame_clock_restart:
        ld hl, (FRAMES)
        ld (last_frame), hl
        ret

; wait_frames: B frames.
wait_frames:
        push bc
        call wait_frame
        pop bc
        djnz wait_frames
        ret

; ------------------------------------------------------------ input
; read_input, once a frame: joy_held = directions and triggers held on
; either joystick port (port 1 also shows the cursor keys and SPACE),
; joy_new = those newly pressed, with directions repeating while held;
; key_code = a key's code, 0 for none. The cursor keys and SPACE arrive
; as joystick bits; their key codes count only when the bit was not seen
; (a tap shorter than a frame).
REPEAT_DELAY:   equ 18
REPEAT_RATE:    equ 5

read_input:
        ld bc, 0x0100 + JOYSTICK
        in a, (c)
        cpl
        and 0x3F
        ld e, a
        ld bc, 0x0000 + JOYSTICK
        in a, (c)
        cpl
        and 0x3F
        call plausible_stick
        or e
        ld e, a                 ; E = held now
        ld a, (joy_held)
        cpl
        and e
        ld d, a                 ; D = new
        ld a, (joy_held)
        cp e
        ld a, e
        ld (joy_held), a
        jr nz, .read_input_repeat_restart
        and JOY_UP | JOY_DOWN | JOY_LEFT | JOY_RIGHT
        jr z, .read_input_repeat_restart
        ld hl, repeat_count
        dec (hl)
        jr nz, .read_input_keys
        ld (hl), REPEAT_RATE
        ld a, e
        and JOY_UP | JOY_DOWN | JOY_LEFT | JOY_RIGHT
        or d
        ld d, a
        jr .read_input_keys
.read_input_repeat_restart:
        ld a, REPEAT_DELAY
        ld (repeat_count), a
.read_input_keys:
        call ROM_SCANKEY
        ld (key_code), a
        jr z, .read_input_done
        ld hl, key_bits
        ld b, 5
.read_input_key_bit:
        cp (hl)
        inc hl
        jr z, .read_input_joystick_key
        inc hl
        djnz .read_input_key_bit
        jr .read_input_done
.read_input_joystick_key:
        xor a
        ld (key_code), a
        ld a, (hl)
        and e
        jr nz, .read_input_done            ; already seen as a held bit
        ld a, (hl)
        or d
        ld d, a
.read_input_done:
        ld a, d
        ld (joy_new), a
        ret

key_bits:
        db KEY_UP, JOY_UP, KEY_DOWN, JOY_DOWN, KEY_LEFT, JOY_LEFT
        db KEY_RIGHT, JOY_RIGHT, KEY_SPACE, JOY_FIRE

; plausible_stick: A = port 2's bits. A stick cannot push up and down (or
; left and right) at once; a mouse on port 2 shows such pairs, which are
; dropped. Keeps BC, DE, HL.
plausible_stick:
        push bc
        ld c, a
        and JOY_UP | JOY_DOWN
        cp JOY_UP | JOY_DOWN
        jr nz, .plausible_stick_horizontal
        ld a, c
        and 0x3F ^ (JOY_UP | JOY_DOWN)
        ld c, a
.plausible_stick_horizontal:
        ld a, c
        and JOY_LEFT | JOY_RIGHT
        cp JOY_LEFT | JOY_RIGHT
        ld a, c
        jr nz, .plausible_stick_done
        and 0x3F ^ (JOY_LEFT | JOY_RIGHT)
.plausible_stick_done:
        pop bc
        ret

; input_action: after read_input, A = what the player asked for on a
; menu-like screen: ACTION_UP/DOWN/LEFT/RIGHT, ACTION_SELECT (RETURN,
; SPACE, trigger A), ACTION_BACK (ESC, trigger B), or the key's code
; (0 for nothing).
ACTION_UP:      equ 0x80
ACTION_DOWN:    equ 0x81
ACTION_LEFT:    equ 0x82
ACTION_RIGHT:   equ 0x83
ACTION_SELECT:  equ 0x84
ACTION_BACK:    equ 0x85

input_action:
        ; joy_new holds up, down, left, right, A and B in bits 0-5, in the
        ; order of the ACTION_ codes: the lowest bit pressed wins.
        ld a, (joy_new)
        ld b, 6
.input_action_bit:
        rrca
        jr c, .input_action_joystick
        djnz .input_action_bit
        ld a, (key_code)
        cp KEY_RETURN
        ld b, ACTION_SELECT
        jr z, .input_action_found
        cp KEY_ESC
        ld b, ACTION_BACK
        jr z, .input_action_found
        ret
.input_action_joystick:
        ld a, ACTION_UP + 6     ; B counts down from 6 at bit 0
        sub b
        ret
.input_action_found:
        ld a, b
        ret

; ------------------------------------------------------------ text
; Cells: row r, column c of the screen is cell 80 r + c in 80-column mode;
; in 40-column mode the shown cells are 80 r + 2 c (+1 on text page 1).

; set_video_mode: A = the mode register value; also sets the text layout.
set_video_mode:
        out (VIDEO_MODE), a
        ld b, 1
        ld c, 0
        bit 7, a
        jr z, .set_video_mode_layout
        inc b
        bit 6, a
        jr z, .set_video_mode_layout
        inc c
.set_video_mode_layout:
        ld a, b
        ld (text_step), a
        ld a, c
        ld (text_page), a
        ret

; cell_of: D = row, E = column -> HL = cell. Keeps BC, DE.
cell_of:
        push de
        ld l, d
        ld h, 0
        ld d, h
        ld e, l
        add hl, hl
        add hl, hl
        add hl, de              ; 5 r
        add hl, hl
        add hl, hl
        add hl, hl
        add hl, hl              ; 80 r
        pop de
        ld a, (text_step)
        dec a
        ld a, e
        jr z, .cell_of_column
        add a, a
        push hl
        ld hl, text_page
        add a, (hl)
        pop hl
.cell_of_column:
        add a, l
        ld l, a
        ret nc
        inc h
        ret

; put_cell: HL = cell, D = character, E = attribute. Keeps BC, DE, HL.
put_cell:
        push bc
        ld b, l
        ld a, h
        and 0x07
        ld c, a
        out (c), d
        set 3, c
        out (c), e
        pop bc
        ret

; next_cell: HL on by one shown column.
next_cell:
        ld a, (text_step)
        add a, l
        ld l, a
        ret nc
        inc h
        ret

; print_at: the text at HL from row D, column E, in the attribute at
; text_attr. Byte 1 in the text sets a new attribute (the next byte).
; Out: HL after the ending 0. Keeps BC.
print_at:
        push bc
        push hl
        call cell_of
        ex de, hl               ; DE = cell
        pop hl
.print_at_char:
        ld a, (hl)
        inc hl
        or a
        jr z, .print_at_done
        cp 1
        jr z, .print_at_attribute
        push de
        push hl
        ex de, hl
        ld d, a
        ld a, (text_attr)
        ld e, a
        call put_cell
        call next_cell
        ld a, h
        and 0x07
        ld h, a
        ex (sp), hl
        pop de                  ; DE = next cell
        pop af                  ; (the old cell)
        jr .print_at_char
.print_at_attribute:
        ld a, (hl)
        inc hl
        ld (text_attr), a
        jr .print_at_char
.print_at_done:
        pop bc
        ret

; draw_script: records of row, column, attribute, text, 0; a row of 0xFF
; ends them.
draw_script:
        ld a, (hl)
        cp 0xFF
        ret z
        ld d, a
        inc hl
        ld e, (hl)
        inc hl
        ld a, (hl)
        inc hl
        ld (text_attr), a
        call print_at
        jr draw_script

; fill_row: B cells from row D, column E with character C, attribute A.
fill_row:
        push af
        call cell_of
        pop af
        ld d, c
        ld e, a
.fill_row_cell:
        call put_cell
        call next_cell
        ld a, h
        and 0x07
        ld h, a
        djnz .fill_row_cell
        ret

; print_decimal: HL as D digits (leading zeros) at the cell after the
; last print: row, column in print_row, print_column. Uses number_text.
; number_to_text: HL -> number_text, 5 digits and 0; HL = number_text.
number_to_text:
        push bc
        push de
        ld ix, number_text
        ld de, powers_of_ten
        ld b, 5
.number_to_text_digit:
        ld a, (de)
        ld c, a
        inc de
        ld a, (de)
        inc de
        push de
        ld d, a
        ld e, c                 ; DE = 10^k
        ld a, '0' - 1
.number_to_text_subtract:
        inc a
        or a
        sbc hl, de
        jr nc, .number_to_text_subtract
        add hl, de
        ld (ix+0), a
        inc ix
        pop de
        djnz .number_to_text_digit
        ld (ix+0), 0
        ld hl, number_text
        pop de
        pop bc
        ret
powers_of_ten:
        dw 10000, 1000, 100, 10, 1

; ------------------------------------------------------------ memories
; fill_pages: H pages of 256 bytes from port C on get the value A.
fill_pages:
        ld b, 0
.fill_pages_bytes:
        out (c), a
        inc b
        out (c), a
        inc b
        out (c), a
        inc b
        out (c), a
        inc b
        out (c), a
        inc b
        out (c), a
        inc b
        out (c), a
        inc b
        out (c), a
        inc b
        jr nz, .fill_pages_bytes
        inc c
        dec h
        jr nz, fill_pages
        ret

; clear_text: every cell a space in attribute A.
clear_text:
        push af
        ld c, CRAM_CHAR
        ld h, 8
        ld a, ' '
        call fill_pages
        pop af
        ld c, CRAM_ATTR
        ld h, 8
        jp fill_pages

clear_graphics:
        ld c, GRAM_PORT
        ld h, 128
        xor a
        jp fill_pages

; display_off / display_on: the picture goes black while a screen is built.
display_off:
        ld a, 0x11
        out (SYSTEM_CONTROL), a
        ret
display_on:
        ld a, 0x01
        out (SYSTEM_CONTROL), a
        ret

; load_palette: HL = 16 entries of red, green, blue (0-15 each).
load_palette:
        ld d, 0
.load_palette_entry:
        ld a, d
        call set_colour
        inc d
        ld a, d
        cp 16
        jr nz, .load_palette_entry
        ret

; set_colour: palette entry A from 3 bytes at HL (0-15 each); HL moves on.
; Keeps D.
set_colour:
        ld b, a
        ld c, PALETTE
        ld e, 3
.set_colour_component:
        ld a, (hl)
        inc hl
        rlca
        rlca
        rlca
        rlca
        out (c), a
        ld a, b
        add a, 16
        ld b, a
        dec e
        jr nz, .set_colour_component
        ret

default_palette:
        db 0, 0, 0,    0, 0, 15,   0, 15, 0,   0, 15, 15
        db 15, 0, 0,   15, 0, 15,  15, 15, 0,  15, 15, 15
        db 1, 4, 1,    1, 7, 2,    13, 5, 2,   14, 9, 2
        db 1, 5, 8,    1, 9, 14,   15, 7, 9,   8, 8, 8

; pcg_write: the 8 bytes at HL become the pattern of code A. HL moves on.
pcg_write:
        push bc
        push de
        ld e, a
        ld d, 0
        ex de, hl
        add hl, hl
        add hl, hl
        add hl, hl              ; code * 8
        ex de, hl
        ld b, e
        ld a, d
        or PCG_PORT
        ld c, a
        ld d, 8
.pcg_write_line:
        ld a, (hl)
        out (c), a
        inc hl
        inc b
        dec d
        jr nz, .pcg_write_line
        pop de
        pop bc
        ret

; restore_font: codes B to C get their patterns from the ROM's font again.
restore_font:
        ld a, b
        push bc
        ld l, a
        ld h, 0
        add hl, hl
        add hl, hl
        add hl, hl
        ld de, ROM_FONT
        add hl, de
        call pcg_write
        pop bc
        ld a, b
        cp c
        ret z
        inc b
        jr restore_font

; ------------------------------------------------------------ sound
psg_silence:
        ld a, 0x9F
        out (PSG), a
        ld a, 0xBF
        out (PSG), a
        ld a, 0xDF
        out (PSG), a
        ld a, 0xFF
        out (PSG), a
        ret

; ------------------------------------------------------------ random
; random: A = the next byte of a 16-bit xorshift sequence. Keeps BC, DE.
random:
        push hl
        ld hl, (random_state)
        ld a, h
        rra
        ld a, l
        rra
        xor h
        ld h, a
        ld a, l
        rra
        ld a, h
        rra
        xor l
        ld l, a
        xor h
        ld h, a
        ld (random_state), hl
        pop hl
        ret

; ------------------------------------------------------------ screens
; enter_screen: A = the screen's number. Stops what the last one left
; running and gives the next one a blank picture (blank_screen).
enter_screen:
        ld (SCREEN_ID), a
        xor a
        ld (SCREEN_PAGE), a
        ld (TUNE_PLAYING), a
        call clear_frame_work
        call psg_silence
; blank_screen: 80 columns, 320 x 200 graphics, both cleared, the default
; palette and font, black border; built while the display is dark.
blank_screen:
        call display_off
        xor a
        call set_video_mode
        xor a
        out (BORDER), a
        ld a, WHITE
        call clear_text
        call clear_graphics
        ld hl, default_palette
        call load_palette
        ld bc, 0xF8FF           ; the codes the demos redraw
        call restore_font
        ld a, 0x16              ; the text takes the palette (port 51, function 6)
        out (JOYSTICK), a
        call display_on
        jp frame_clock_restart

; Variables of the core.
; title_bar: row 0 becomes a bar (black on white) with the text at HL.
TITLE_ATTR:     equ BLACK | BG_WHITE
title_bar:
        push hl
        ld de, 0
        ld b, COLUMNS
        ld a, (text_step)
        dec a
        jr z, .title_bar_width
        ld b, COLUMNS / 2
.title_bar_width:
        ld c, ' '
        ld a, TITLE_ATTR
        call fill_row
        pop hl
        ld a, TITLE_ATTR
        ld (text_attr), a
        ld de, 1
        jp print_at

; hex_text: A as two hexadecimal digits at (DE), DE moves on. Keeps HL.
hex_text:
        push af
        rrca
        rrca
        rrca
        rrca
        call .hex_text_digit
        pop af
.hex_text_digit:
        and 0x0F
        add a, '0'
        cp '9' + 1
        jr c, .hex_text_store
        add a, 'A' - '9' - 1
.hex_text_store:
        ld (de), a
        inc de
        ret

; fill_gram: B raster lines from y = D, C byte columns from E, value A.
fill_gram:
        push bc
        push de
        ld (fill_value), a
.fill_gram_line:
        push bc
        push de
        call gram_address
        ld a, (fill_value)
.fill_gram_byte:
        call gram_put
        inc hl
        dec c
        jr nz, .fill_gram_byte
        pop de
        pop bc
        inc d
        djnz .fill_gram_line
        pop de
        pop bc
        ret
fill_value:     db 0

boot_drive:     db 0
frame_work:     dw 0
last_frame:     dw 0
joy_held:       db 0
joy_new:        db 0
repeat_count:   db 0
key_code:       db 0
text_step:      db 1
text_page:      db 0
text_attr:      db WHITE
random_state:   dw 0xACE1
number_text:    ds 6

; ------------------------------------------------------------ graphics
; GRAM addresses are the same in both graphics modes: raster line y
; (0-199) and byte column x (0-159: 2 dots of 16 colours or 4 dots of 4)
; give (y AND 7) * 4096 + (y / 8) * 160 + x.

; gram_address: D = y, E = byte column -> HL. Keeps BC, DE.
gram_address:
        ld a, d
        and 0xF8
        rrca
        rrca                    ; (y / 8) * 2
        ld l, a
        ld h, 0
        push de
        ld de, row_offsets
        add hl, de
        ld a, (hl)
        inc hl
        ld h, (hl)
        ld l, a
        pop de
        ld a, e
        add a, l
        ld l, a
        jr nc, .gram_address_raster
        inc h
.gram_address_raster:
        ld a, d
        and 7
        rlca
        rlca
        rlca
        rlca
        or h
        ld h, a
        ret

row_offsets:
        dw 0, 160, 320, 480, 640, 800, 960, 1120, 1280, 1440, 1600, 1760, 1920
        dw 2080, 2240, 2400, 2560, 2720, 2880, 3040, 3200, 3360, 3520, 3680, 3840

; gram_put: A at GRAM address HL. Keeps every register but F.
gram_put:
        push bc
        ld b, l
        push af
        ld a, h
        or GRAM_PORT
        ld c, a
        pop af
        out (c), a
        pop bc
        ret
