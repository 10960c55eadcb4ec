; SPDX-License-Identifier: GPL-3.0-or-later
; -------------------------------------------------------------- graphics
; Page 1: 320 x 200 in 16 colours. A Mandelbrot set computed on the Z80 in
; 8.8 fixed point (squares from a table: 2xy = (x+y)^2 - x^2 - y^2), drawn
; from the top and the bottom at once since it is symmetric, in blocks of
; 2 x 2 dots; then its 15 colours cycle through the palette.
; Page 2: 640 x 200 in 4 colours. A zone plate, (x^2 + y^2) / 8192 taken
; modulo 4, computed for one quarter and mirrored; the four palette
; entries it uses rotate, so the rings flow outwards; a robot made of six
; programmable characters walks across it one dot a frame, its patterns
; shifted and rewritten by the frame interrupt.
; RIGHT, SPACE, RETURN: next page, LEFT: back, ESC: the menu.

MAX_ITERATIONS: equ 15
SET_STEP:       equ 6               ; 6/256 between blocks
SET_LEFT:       equ -659            ; -2.57
SET_ROWS:       equ 92              ; block rows: raster lines 8-191
SET_TOP:        equ 8

graphics_demo:
        ld a, 2
        call enter_screen
        call make_squares
graphics_show:
        call blank_screen
        ld a, (SCREEN_PAGE)
        or a
        jp nz, zone_page
        jp mandelbrot_page

; graphics_input: after a row of drawing, or once a frame when done:
; ESC leaves, RIGHT/SPACE/RETURN and LEFT change the page. Returns only
; when nothing of that was asked for.
graphics_input:
        call read_input
        call input_action
        cp ACTION_BACK
        jr z, .graphics_input_leave
        cp ACTION_RIGHT
        jr z, .graphics_input_other
        cp ACTION_LEFT
        jr z, .graphics_input_other
        cp ACTION_SELECT
        ret nz
.graphics_input_other:
        pop hl                  ; the caller's return address
        call clear_frame_work
        ld a, (SCREEN_PAGE)
        xor 1
        ld (SCREEN_PAGE), a
        jp graphics_show
.graphics_input_leave:
        pop hl
        jp menu

; fixed_text_colours: the text takes the 16 fixed colours, so that the
; palette changes the graphics alone (port 51, function 6).
fixed_text_colours:
        ld a, 0x06
        out (JOYSTICK), a
        ret

; ---------------------------------------------------------- page 1
mandelbrot_page:
        ld hl, set_palette
        call load_palette
        call fixed_text_colours
        ld hl, set_title
        call title_bar
        call title_hint
        call draw_swatches
        ld hl, set_script
        call draw_script
        xor a
        ld (set_row), a
.mandelbrot_page_row:
        call mandelbrot_row
        ld a, (set_row)
        add a, a
        add a, SET_TOP
        ld d, a
        call out_line
        inc d
        call out_line
        ld a, (set_row)
        ld b, a
        ld a, SET_ROWS - 1
        sub b
        add a, a
        add a, SET_TOP
        ld d, a
        call out_line
        inc d
        call out_line
        call graphics_input
        ld hl, set_row
        inc (hl)
        ld a, (hl)
        cp SET_ROWS / 2
        jr nz, .mandelbrot_page_row
        ld hl, cycle_set_colours
        call set_frame_work
        call frame_clock_restart
.mandelbrot_page_done:
        call wait_frame
        call graphics_input
        jr .mandelbrot_page_done

; mandelbrot_row: block row set_row into line_buffer, 160 bytes.
mandelbrot_row:
        ld a, (set_row)         ; ci = (row - rows/2) * step + step/2
        sub SET_ROWS / 2
        ld l, a
        sbc a, a
        ld h, a
        ld d, h
        ld e, l
        add hl, hl
        add hl, de
        add hl, hl              ; * 6
        inc hl
        inc hl
        inc hl
        ld (set_ci), hl
        ld hl, SET_LEFT
        ld (set_cr), hl
        ld ix, line_buffer
        ld b, 160
.mandelbrot_row_point:
        push bc
        call mandelbrot_point
        ld b, a
        rlca
        rlca
        rlca
        rlca
        or b
        ld (ix+0), a
        inc ix
        ld hl, (set_cr)
        ld de, SET_STEP
        add hl, de
        ld (set_cr), hl
        pop bc
        djnz .mandelbrot_row_point
        ret

; SQUARE: HL (8.8, signed) -> HL = its square (8.8); jumps to the label
; when |HL| is 4.0 or more, beyond the table.
SQUARE: macro beyond
        ld a, h
        add a, 4
        and 0xF8
        jp nz, beyond
        add hl, hl
        ld a, h
        add a, SQUARE_CENTRE >> 8
        ld h, a
        ld a, (hl)
        inc l
        ld h, (hl)
        ld l, a
        endm

; mandelbrot_point: A = the colour of c = (set_cr, set_ci): the number of
; iterations before |z| reaches 2, or 0 when it stays inside. z is in
; DE (x) and BC (y).
mandelbrot_point:
        ld de, (set_cr)         ; z1 = c
        ld bc, (set_ci)
        ld a, MAX_ITERATIONS
        ld (set_count), a
.mandelbrot_point_iterate:
        ld h, d
        ld l, e
        add hl, bc
        SQUARE .mandelbrot_point_out    ; s = (x + y)^2
        push hl
        ld h, d
        ld l, e
        SQUARE .mandelbrot_point_drop   ; x^2
        ex de, hl
        ld h, b
        ld l, c
        SQUARE .mandelbrot_point_drop   ; y^2
        ld b, h
        ld c, l                 ; BC = y^2
        add hl, de              ; x^2 + y^2 >= 4.0: out
        ld a, h
        cp 4
        jr nc, .mandelbrot_point_drop
        ex de, hl               ; DE = x^2 + y^2
        pop hl
        or a
        sbc hl, de              ; s - x^2 - y^2 = 2 x y
        push de
        ld de, (set_ci)
        add hl, de
        ex (sp), hl             ; y' on the stack, HL = x^2 + y^2
        or a
        sbc hl, bc
        sbc hl, bc              ; x^2 - y^2
        ld de, (set_cr)
        add hl, de
        ex de, hl               ; DE = x'
        pop bc                  ; BC = y'
        ld hl, set_count
        dec (hl)
        jr nz, .mandelbrot_point_iterate
        xor a
        ret
.mandelbrot_point_drop:
        pop hl
.mandelbrot_point_out:
        ld a, (set_count)
        neg
        add a, MAX_ITERATIONS + 1
        ret

; make_squares: the square v * v / 256 of every v from -1024 to 1023
; (-4.0 to 4.0 in 8.8) at SQUARE_CENTRE + 2 v, by adding the odd numbers.
make_squares:
        ld ix, SQUARE_CENTRE    ; v >= 0
        ld iy, SQUARE_CENTRE    ; -v
        ld hl, 0                ; v * v, low 16 bits
        ld c, 0                 ; and its bits 16-23
        ld de, 1                ; 2 v + 1
.make_squares_entry:
        ld (ix+0), h
        ld (ix+1), c
        ld (iy+0), h
        ld (iy+1), c
        inc ix
        inc ix
        dec iy
        dec iy
        add hl, de
        jr nc, .make_squares_next
        inc c
.make_squares_next:
        inc de
        inc de
        ld a, d
        cp 8                    ; 2 * 1024 + 1: v = 1024
        jr nz, .make_squares_entry
        ld (iy+0), h            ; -1024 alone: 1024 itself is beyond
        ld (iy+1), c
        ret

; out_line: line_buffer (160 bytes) to raster line D. Keeps D.
out_line:
        push de
        ld e, 0
        call gram_address
        ld b, l
        ld a, h
        or GRAM_PORT
        ld c, a
        ld hl, line_buffer
        ld e, 160
.out_line_byte:
        ld a, (hl)
        out (c), a
        inc hl
        inc b
        jr nz, .out_line_next
        inc c
.out_line_next:
        dec e
        jr nz, .out_line_byte
        pop de
        ret

; draw_swatches: row 24 shows the 16 colours, two cells each, numbered.
draw_swatches:
        ld c, 0
.draw_swatches_colour:
        ld a, c
        ld b, a
        rlca
        rlca
        rlca
        rlca
        or b
        push bc
        ld b, 8                 ; 8 raster lines
        ld d, 192
        ld e, c
        sla e
        sla e                   ; 4 bytes a swatch
        ld c, 4
        call fill_gram
        pop bc
        ld a, c                 ; its number, black on the light ones
        ld de, label_text
        call hex_text
        ld a, c
        cp 6
        ld a, WHITE
        jr c, .draw_swatches_text
        ld a, BLACK
.draw_swatches_text:
        ld (text_attr), a
        ld d, 24
        ld a, c
        add a, a
        ld e, a
        ld hl, label_text + 1
        call print_at
        inc c
        ld a, c
        cp 16
        jr nz, .draw_swatches_colour
        ret

; Frame work of page 1: every third frame colours 1-15 move on by one.
cycle_set_colours:
        ld a, (FRAMES)
        ld b, 3
.cycle_set_colours_third:
        sub b
        jr nc, .cycle_set_colours_third
        add a, b
        ret nz
        ld a, (cycle_phase)
        inc a
        cp 15
        jr c, .cycle_set_colours_phase
        xor a
.cycle_set_colours_phase:
        ld (cycle_phase), a
        ld d, a
        ld e, 1                 ; entry
.cycle_set_colours_entry:
        ld a, d
        ld l, a
        add a, a
        add a, l
        ld l, a
        ld h, 0
        ld bc, set_palette + 3
        add hl, bc
        ld a, e
        push de
        call set_colour
        pop de
        inc d
        ld a, d
        cp 15
        jr c, .cycle_set_colours_next
        ld d, 0
.cycle_set_colours_next:
        inc e
        ld a, e
        cp 16
        jr nz, .cycle_set_colours_entry
        ret

set_palette:
        db 0, 0, 0, 1, 1, 6, 1, 2, 9, 1, 4, 12
        db 1, 7, 14, 2, 10, 15, 6, 13, 15, 11, 15, 15
        db 15, 15, 11, 15, 14, 5, 15, 11, 2, 15, 7, 1
        db 13, 3, 2, 10, 1, 5, 6, 1, 8, 3, 0, 7

set_title:
        db "Graphics: 320 x 200 in 16 colours, the Mandelbrot set", 0
        db "1/2  ", 0x11, 0x10
        db " page  ESC menu", 0

set_script:
        db 24, 33, WHITE
        db "the palette; computed on the Z80, then cycled", 0
        db 0xFF

; ---------------------------------------------------------- page 2
ZONE_BORDER:    equ 8

zone_page:
        ld a, MODE_640
        call set_video_mode
        ld hl, zone_palette
        call load_palette
        ld a, ZONE_BORDER
        out (BORDER), a
        call fixed_text_colours
        ld hl, zone_title
        call title_bar
        call title_hint
        ld hl, zone_script
        call draw_script
        call robot_start
        ld hl, zone_frame_work
        call set_frame_work
        ld hl, 4                ; dy = 2 for the first line, its square: 4
        ld (zone_dy2), hl
        ld hl, 32
        ld (zone_dy2_step), hl
        xor a
        ld (zone_row), a
.zone_page_row:
        call zone_row_compute
        ld a, (zone_row)
        add a, 100
        ld d, a
        call out_line
        ld a, (zone_row)
        ld b, a
        ld a, 99
        sub b
        ld d, a
        call out_line
        ld a, (zone_row)
        and 3
        call z, graphics_input
        ld hl, zone_row
        inc (hl)
        ld a, (hl)
        cp 100
        jr nz, .zone_page_row
        call frame_clock_restart
.zone_page_done:
        call wait_frame
        call graphics_input
        jr .zone_page_done

; zone_row_compute: one line of the quarter, mirrored into line_buffer.
; In half-dot units (a dot of 640 x 200 is twice as high as wide) the
; distance from the centre is dx = 2 x' + 1, dy = 4 y' + 2; d = dx^2 + dy^2
; grows by 8 x' + 8 from dot to dot; the colour is bits 13-14 of d.
zone_row_compute:
        ld hl, (zone_dy2)
        inc hl                  ; + 1: dx = 1
        ld de, 8                ; the first step
        exx
        ld hl, line_buffer + 80 ; right half, left to right
        ld de, line_buffer + 79 ; left half, right to left
        exx
        ld b, 80
.zone_row_compute_byte:
        ld c, 4
.zone_row_compute_dot:
        ld a, h
        rlca
        rlca
        rlca
        and 3
        exx
        ld c, a
        ld a, b                 ; B' = right byte, shifted left
        add a, a
        add a, a
        or c
        ld b, a
        ld a, c                 ; the left byte takes it from the left
        rrca
        rrca
        ld c, a
        ld a, (left_byte)
        srl a
        srl a
        or c
        ld (left_byte), a
        exx
        add hl, de
        ld a, e
        add a, 8
        ld e, a
        jr nc, .zone_row_compute_carry
        inc d
.zone_row_compute_carry:
        dec c
        jr nz, .zone_row_compute_dot
        exx
        ld (hl), b
        inc hl
        ld a, (left_byte)
        ld (de), a
        dec de
        exx
        djnz .zone_row_compute_byte
        ld hl, (zone_dy2)       ; the next line: dy^2 grows by 32 y' + 32
        ld de, (zone_dy2_step)
        add hl, de
        ld (zone_dy2), hl
        ld hl, 32
        add hl, de
        ld (zone_dy2_step), hl
        ret

; Frame work of page 2: the robot walks; every fourth frame the colours
; of values 0-3 (entries 0, 4, 2, 1) rotate.
zone_frame_work:
        call robot_step
        ld a, (FRAMES)
        and 3
        ret nz
        ld a, (cycle_phase)
        inc a
        and 3
        ld (cycle_phase), a
        ld d, a
        ld ix, zone_entries
        ld b, 4
.zone_frame_work_entry:
        push bc
        ld a, d
        and 3
        ld l, a
        add a, a
        add a, l
        ld l, a
        ld h, 0
        ld bc, zone_colours
        add hl, bc
        ld a, (ix+0)
        push de
        call set_colour
        pop de
        inc ix
        inc d
        pop bc
        djnz .zone_frame_work_entry
        ret

zone_entries:
        db 0, 4, 2, 1
zone_colours:
        db 1, 1, 5, 2, 6, 12, 12, 15, 15, 5, 3, 11

zone_palette:
        db 1, 1, 5, 5, 3, 11, 12, 15, 15, 0, 15, 15
        db 2, 6, 12, 15, 0, 15, 15, 15, 0, 15, 15, 15
        db 0, 0, 0, 1, 7, 2, 13, 5, 2, 14, 9, 2
        db 1, 5, 8, 1, 9, 14, 15, 7, 9, 8, 8, 8

zone_title:
        db "Graphics: 640 x 200 in 4 colours, a zone plate", 0
        db "2/2  ", 0x11, 0x10
        db " page  ESC menu", 0

zone_script:
        db 24, 1, WHITE | BG_BLACK
        db " computed on the Z80; its 4 palette colours rotate; the robot: 6 PCG characters ", 0
        db 0xFF

; ---------------------------------------------------------- the robot
; Six characters (F8-FA above FB-FD) hold the 16 x 16 robot shifted right
; by 0-7 dots; the characters themselves move one cell every 8 frames.
ROBOT_ROW:      equ 21
ROBOT_CODE:     equ 0xF8
ROBOT_ATTR:     equ YELLOW
ROBOT_LAST_X:   equ 8 * 77          ; its three cells stay on the screen
ROBOT_PCG_PORT: equ PCG_PORT + ROBOT_CODE * 8 / 256
ROBOT_PCG_LOW:  equ ROBOT_CODE * 8 & 0xFF

robot_start:
        ld hl, 0
        ld (robot_x), hl
        ld a, 0xFF
        ld (robot_column), a
        ret

; robot_step: one dot to the right; across the screen, then again.
robot_step:
        ld hl, (robot_x)
        inc hl
        ld de, ROBOT_LAST_X + 1
        or a
        sbc hl, de
        add hl, de
        jr c, .robot_step_on
        ld hl, 0
.robot_step_on:
        ld (robot_x), hl
        ld a, l
        and 7
        ld (robot_shift), a
        ld a, l                 ; the cell column: x / 8
        srl h
        rra
        srl h
        rra
        srl h
        rra
        ld hl, robot_column
        cp (hl)
        call nz, robot_cells
        ld hl, robot_frames     ; the legs change every 4 dots
        ld a, (robot_x)
        and 4
        jr z, .robot_step_frame
        ld hl, robot_frames + 32
.robot_step_frame:
        ld ix, robot_lines
        ld b, 16
.robot_step_line:
        ld e, (hl)              ; little-endian: the right half first
        inc hl
        ld d, (hl)
        inc hl
        ld c, 0
        ld a, (robot_shift)
        or a
        jr z, .robot_step_store
.robot_step_shift:
        srl d
        rr e
        rr c
        dec a
        jr nz, .robot_step_shift
.robot_step_store:
        ld (ix+0), d
        ld (ix+1), e
        ld (ix+2), c
        inc ix
        inc ix
        inc ix
        djnz .robot_step_line
        ; to the patterns: code F8 + k takes byte k mod 3 of lines 0-7
        ; (k < 3) or 8-15 (k >= 3)
        ld c, ROBOT_PCG_PORT
        ld b, ROBOT_PCG_LOW
        ld ix, robot_lines
        ld e, 2
.robot_step_half:
        ld d, 3
        push ix
.robot_step_code:
        push ix
        ld a, 8
.robot_step_out:
        ld l, (ix+0)
        out (c), l
        inc b
        inc ix
        inc ix
        inc ix
        dec a
        jr nz, .robot_step_out
        pop ix
        inc ix
        dec d
        jr nz, .robot_step_code
        pop ix
        push de
        ld de, 24
        add ix, de
        pop de
        dec e
        jr nz, .robot_step_half
        ret

; robot_cells: the six codes move to column A (the old cells are blanked).
robot_cells:
        push af
        ld a, (robot_column)
        cp 0xFF
        jr z, .robot_cells_new
        ld e, a
        ld d, ROBOT_ROW
        ld bc, 3 * 256 + ' '
        ld a, WHITE
        call fill_row
        ld a, (robot_column)
        ld e, a
        ld d, ROBOT_ROW + 1
        ld bc, 3 * 256 + ' '
        ld a, WHITE
        call fill_row
.robot_cells_new:
        pop af
        ld (robot_column), a
        ld e, a
        ld d, ROBOT_ROW
        call cell_of
        ld d, ROBOT_CODE
        call .robot_cells_three
        ld a, (robot_column)
        ld e, a
        ld d, ROBOT_ROW + 1
        call cell_of
        ld d, ROBOT_CODE + 3
.robot_cells_three:
        ld e, ROBOT_ATTR
        ld b, 3
.robot_cells_cell:
        call put_cell
        inc d
        inc hl
        ld a, h
        and 7
        ld h, a
        djnz .robot_cells_cell
        ret

; Two frames of the walk, 16 lines of 16 dots.
robot_frames:
        dw 0000011111100000b
        dw 0000100000010000b
        dw 0000101001010000b
        dw 0000100000010000b
        dw 0000101111010000b
        dw 0000011111100000b
        dw 0000000110000000b
        dw 0001111111111000b
        dw 0010111111110100b
        dw 0010111111110100b
        dw 0010111111110100b
        dw 0000011111100000b
        dw 0000010000100000b
        dw 0000010000100000b
        dw 0000110000110000b
        dw 0000000000000000b
        dw 0000011111100000b
        dw 0000100000010000b
        dw 0000101001010000b
        dw 0000100000010000b
        dw 0000101111010000b
        dw 0000011111100000b
        dw 0000000110000000b
        dw 0001111111111000b
        dw 0100111111110010b
        dw 0000111111110000b
        dw 0000111111110000b
        dw 0000011111100000b
        dw 0000100000010000b
        dw 0001000000001000b
        dw 0011000000001100b
        dw 0000000000000000b

; Variables of the graphics demo.
set_row:        db 0
set_cr:         dw 0
set_ci:         dw 0
set_zx:         dw 0
set_zy:         dw 0
set_x2:         dw 0
set_y2:         dw 0
set_count:      db 0
cycle_phase:    db 0
zone_row:       db 0
zone_dy2:       dw 0
zone_dy2_step:  dw 0
left_byte:      db 0
robot_x:        dw 0
robot_column:   db 0
robot_shift:    db 0
robot_lines:    ds 48
line_buffer:    ds 160
