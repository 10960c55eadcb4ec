; SPDX-License-Identifier: GPL-3.0-or-later
; ------------------------------------------------------------------ game
; Snake in 40 columns: steer with the cursor keys or a joystick, eat the
; hearts, miss the walls and yourself. The best score is kept in track 16,
; sector 1 of the boot disk and written there when a game beats it (if
; the disk is not write-protected).

FIELD_WIDTH:    equ 40
WALL_TOP:       equ 1
WALL_BOTTOM:    equ 24
START_X:        equ 6
START_Y:        equ 12
START_LENGTH:   equ 3
FIRST_FOOD_X:   equ 18          ; straight ahead: the first heart is easy
START_DELAY:    equ 7           ; frames a step
FASTEST_DELAY:  equ 3
FOOD_POINTS:    equ 10

CELL_EMPTY:     equ 0
CELL_WALL:      equ 1
CELL_SNAKE:     equ 2
CELL_FOOD:      equ 3

WALL_CHAR:      equ 0xEC
WALL_ATTR:      equ BLUE
BODY_CHAR:      equ 0x18
BODY_ATTR:      equ GREEN
HEAD_CHAR:      equ 0x18
HEAD_ATTR:      equ YELLOW
FOOD_CHAR:      equ 0x1D
FOOD_ATTR:      equ RED

STATE_READY:    equ 0
STATE_PLAYING:  equ 1
STATE_OVER:     equ 2

SCORE_TRACK:    equ 16
SCORE_SECTOR:   equ 1

game_demo:
        ld a, 4
        call enter_screen
        ld a, MODE_40_COLUMNS
        call set_video_mode
.game_demo_new:
        call game_setup
        call frame_clock_restart
.game_demo_ready:
        call wait_frame
        call read_input
        call input_action
        cp ACTION_BACK
        jp z, menu
        cp ACTION_SELECT
        jr nz, .game_demo_ready
        call game_begin
.game_demo_playing:
        call wait_frame
        call read_input
        call game_sound_step
        ld a, (key_code)
        cp KEY_ESC
        jp z, menu
        call steer
        ld hl, step_countdown
        dec (hl)
        jr nz, .game_demo_playing
        ld a, (step_delay)
        ld (hl), a
        call snake_step
        ld a, (GAME_STATE)
        cp STATE_PLAYING
        jr z, .game_demo_playing
        call game_over
        call frame_clock_restart
.game_demo_over:
        call wait_frame
        call read_input
        call game_sound_step
        call input_action
        cp ACTION_BACK
        jp z, menu
        cp ACTION_SELECT
        jr nz, .game_demo_over
        jr .game_demo_new

; game_setup: the board, the walls, the snake at the start, the first
; heart, and how to play.
game_setup:
        call psg_silence
        ld a, WHITE
        call clear_text
        ld hl, SNAKE_GRID       ; the board: walls around, empty inside
        ld de, SNAKE_GRID + 1
        ld bc, FIELD_WIDTH * ROWS - 1
        ld (hl), CELL_EMPTY
        ldir
        ld d, WALL_TOP
.game_setup_row:
        ld e, 0
.game_setup_cell:
        ld a, d
        cp WALL_TOP
        jr z, .game_setup_wall
        cp WALL_BOTTOM
        jr z, .game_setup_wall
        ld a, e
        or a
        jr z, .game_setup_wall
        cp FIELD_WIDTH - 1
        jr nz, .game_setup_next
.game_setup_wall:
        ld a, CELL_WALL
        ld bc, WALL_CHAR * 256 + WALL_ATTR
        call set_field
.game_setup_next:
        inc e
        ld a, e
        cp FIELD_WIDTH
        jr nz, .game_setup_cell
        inc d
        ld a, d
        cp WALL_BOTTOM + 1
        jr nz, .game_setup_row
        ; the snake: three cells ending at the head, moving right
        xor a
        ld (snake_tail), a
        ld (SNAKE_DIRECTION), a
        ld (next_direction), a
        ld (SAVE_STATUS), a
        ld (hearts_eaten), a
        ld hl, 0
        ld (SCORE), hl
        ld a, START_LENGTH - 1
        ld (snake_head), a
        ld b, START_LENGTH
        ld e, START_X - START_LENGTH + 1
        ld hl, SNAKE_BODY
.game_setup_body:
        ld (hl), e
        inc hl
        ld (hl), START_Y
        inc hl
        push bc
        push hl
        ld d, START_Y
        ld a, CELL_SNAKE
        ld bc, BODY_CHAR * 256 + BODY_ATTR
        call set_field
        pop hl
        pop bc
        inc e
        djnz .game_setup_body
        ld d, START_Y
        ld e, START_X
        ld a, CELL_SNAKE
        ld bc, HEAD_CHAR * 256 + HEAD_ATTR
        call set_field
        ld a, START_X
        ld (SNAKE_HEAD_X), a
        ld a, START_Y
        ld (SNAKE_HEAD_Y), a
        ld d, START_Y
        ld e, FIRST_FOOD_X
        ld a, CELL_FOOD
        ld bc, FOOD_CHAR * 256 + FOOD_ATTR
        call set_field
        ld a, START_DELAY
        ld (step_delay), a
        ld (step_countdown), a
        ld a, STATE_READY
        ld (GAME_STATE), a
        call show_scores
        ld hl, ready_script
        jp draw_script

; game_begin: the help lines go; the random heart places follow the
; frame at which the player started.
game_begin:
        ld d, 16
        call clear_field_row
        ld d, 18
        call clear_field_row
        ld d, 20
        call clear_field_row
        ld hl, (FRAMES)
        ld a, h
        or l
        jr nz, .game_begin_seed
        inc hl
.game_begin_seed:
        ld (random_state), hl
        ld a, STATE_PLAYING
        ld (GAME_STATE), a
        ret

; clear_field_row: the inside of row D becomes empty.
clear_field_row:
        ld e, 1
.clear_field_row_cell:
        push de
        call field_at
        ld a, (hl)
        cp CELL_EMPTY
        jr nz, .clear_field_row_keep
        ld a, CELL_EMPTY
        ld bc, ' ' * 256 + WHITE
        call set_field
.clear_field_row_keep:
        pop de
        inc e
        ld a, e
        cp FIELD_WIDTH - 1
        jr nz, .clear_field_row_cell
        ret

; steer: a direction pressed (or newly tapped) that is not straight back
; becomes the next step's direction.
steer:
        ld a, (joy_new)
        and JOY_UP | JOY_DOWN | JOY_LEFT | JOY_RIGHT
        jr nz, .steer_bits
        ld a, (joy_held)
        and JOY_UP | JOY_DOWN | JOY_LEFT | JOY_RIGHT
        ret z
.steer_bits:
        ld b, 0                 ; right
        bit 3, a
        jr nz, .steer_try
        ld b, 1                 ; down
        bit 1, a
        jr nz, .steer_try
        ld b, 2                 ; left
        bit 2, a
        jr nz, .steer_try
        ld b, 3                 ; up
.steer_try:
        ld a, (SNAKE_DIRECTION)
        xor b
        cp 2                    ; opposite directions differ by 2
        ret z
        ld a, b
        ld (next_direction), a
        ret

; snake_step: the head moves on; a heart makes the snake longer, a wall or
; the snake itself ends the game.
snake_step:
        ld a, (next_direction)
        ld (SNAKE_DIRECTION), a
        ld hl, direction_steps
        add a, a
        add a, l
        ld l, a
        jr nc, .snake_step_delta
        inc h
.snake_step_delta:
        ld a, (SNAKE_HEAD_X)
        add a, (hl)
        ld e, a
        inc hl
        ld a, (SNAKE_HEAD_Y)
        add a, (hl)
        ld d, a
        call field_at
        ld a, (hl)
        cp CELL_WALL
        jp z, .snake_step_crash
        cp CELL_SNAKE
        jp z, .snake_step_crash
        cp CELL_FOOD
        push af
        ; the old head becomes body, the new cell the head
        push de
        ld a, (SNAKE_HEAD_X)
        ld e, a
        ld a, (SNAKE_HEAD_Y)
        ld d, a
        ld a, CELL_SNAKE
        ld bc, BODY_CHAR * 256 + BODY_ATTR
        call set_field
        pop de
        ld a, e
        ld (SNAKE_HEAD_X), a
        ld a, d
        ld (SNAKE_HEAD_Y), a
        ld a, CELL_SNAKE
        ld bc, HEAD_CHAR * 256 + HEAD_ATTR
        call set_field
        ld a, (snake_head)
        inc a
        ld (snake_head), a
        call body_entry
        ld a, (SNAKE_HEAD_X)
        ld (hl), a
        inc hl
        ld a, (SNAKE_HEAD_Y)
        ld (hl), a
        pop af
        jr z, .snake_step_eat
        ; no heart: the tail moves on
        ld a, (snake_tail)
        call body_entry
        ld e, (hl)
        inc hl
        ld d, (hl)
        ld a, CELL_EMPTY
        ld bc, ' ' * 256 + WHITE
        call set_field
        ld hl, snake_tail
        inc (hl)
        ret
.snake_step_eat:
        ld hl, (SCORE)
        ld de, FOOD_POINTS
        add hl, de
        ld (SCORE), hl
        call show_scores
        ld a, (snake_head)      ; longer, and a little faster every fourth heart
        ld hl, snake_tail
        sub (hl)
        inc a
        cp 254
        jr c, .snake_step_long
        inc (hl)                ; the ring is full: the tail moves after all
.snake_step_long:
        ld hl, hearts_eaten
        inc (hl)
        ld a, (hl)
        and 3
        jr nz, .snake_step_food
        ld a, (step_delay)
        cp FASTEST_DELAY + 1
        jr c, .snake_step_food
        dec a
        ld (step_delay), a
.snake_step_food:
        ld hl, 0x0180 + 2       ; a high blip
        call game_sound
        jp place_food
.snake_step_crash:
        ld a, STATE_OVER
        ld (GAME_STATE), a
        ret

direction_steps:
        db 1, 0, 0, 1, 0xFF, 0, 0, 0xFF

; body_entry: HL = the ring entry A of the body.
body_entry:
        ld l, a
        ld h, 0
        add hl, hl
        ld de, SNAKE_BODY
        add hl, de
        ret

; place_food: a heart in a random empty cell inside the walls.
place_food:
        call random
        and 0x3F
        cp FIELD_WIDTH - 2
        jr nc, place_food
        inc a
        ld e, a
.place_food_row:
        call random
        and 0x1F
        cp WALL_BOTTOM - WALL_TOP - 1
        jr nc, .place_food_row
        add a, WALL_TOP + 1
        ld d, a
        call field_at
        ld a, (hl)
        or a
        jr nz, place_food
        ld a, CELL_FOOD
        ld bc, FOOD_CHAR * 256 + FOOD_ATTR
        jp set_field

; field_at: HL = the board's byte of column E, row D. Keeps DE, BC.
field_at:
        push de
        ld l, d
        ld h, 0
        add hl, hl
        add hl, hl
        add hl, hl              ; 8 r
        push hl
        add hl, hl
        add hl, hl              ; 32 r
        pop de
        add hl, de              ; 40 r
        pop de
        push de
        ld d, 0
        add hl, de
        ld de, SNAKE_GRID
        add hl, de
        pop de
        ret

; set_field: column E, row D becomes cell kind A, shown as character B
; in attribute C. Keeps DE.
set_field:
        push de
        push bc
        call field_at
        ld (hl), a
        call cell_of
        pop de                  ; D = character, E = attribute
        call put_cell
        pop de
        ret

; show_scores: the top bar with the score and the best.
show_scores:
        ld hl, game_title
        call title_bar
        ld hl, (SCORE)
        call number_to_text
        ld de, 0 * 256 + 15
        call print_at
        ld hl, (HIGH_SCORE)
        call number_to_text
        ld de, 0 * 256 + 28
        jp print_at

; game_over: a crash sound, the result, and a new best written to disk.
game_over:
        ld a, 0xE6              ; a burst of noise
        out (PSG), a
        ld a, 0xF0
        out (PSG), a
        ld a, 20
        ld (sound_frames), a
        ld hl, over_script
        call draw_script
        ld hl, (SCORE)
        ld de, (HIGH_SCORE)
        or a
        sbc hl, de
        ret z
        ret c
        ld hl, (SCORE)
        ld (HIGH_SCORE), hl
        call show_scores
        ld hl, new_best_script
        call draw_script
        call save_high_score
        ld a, (SAVE_STATUS)
        ld hl, saved_script
        cp 1
        jr z, .game_over_report
        ld hl, protected_script
        cp 2
        jr z, .game_over_report
        ld hl, save_error_script
.game_over_report:
        jp draw_script

; game_sound: PSG voice 0 at period HL for a few frames.
game_sound:
        ld a, l
        and 0x0F
        or 0x80
        out (PSG), a
        ld a, l
        srl h
        rra
        srl h
        rra
        srl h
        rra
        srl h
        rra
        and 0x3F
        out (PSG), a
        ld a, 0x92
        out (PSG), a
        ld a, 4
        ld (sound_frames), a
        ret

; game_sound_step: once a frame; silences the PSG when its time is up.
game_sound_step:
        ld hl, sound_frames
        ld a, (hl)
        or a
        ret z
        dec (hl)
        ret nz
        jp psg_silence

; ---------------------------------------------------------- the disk
; The best score: "KIVRELHI", then the score (2 bytes), in track 16,
; sector 1 of the boot drive. Another sector content means no score yet.
load_high_score:
        ld hl, 0
        ld (HIGH_SCORE), hl
        call score_sector_read
        ret c
        ld hl, SECTOR_BUFFER
        ld de, score_signature
        ld b, 8
.load_high_score_check:
        ld a, (de)
        cp (hl)
        ret nz
        inc hl
        inc de
        djnz .load_high_score_check
        ld a, (hl)
        inc hl
        ld h, (hl)
        ld l, a
        ld (HIGH_SCORE), hl
        ret

; save_high_score: SAVE_STATUS = 1 saved, 2 write-protected, 3 an error
; (save_error_status holds the controller's status).
save_high_score:
        ld hl, SECTOR_BUFFER
        ld de, SECTOR_BUFFER + 1
        ld bc, 255
        ld (hl), 0
        ldir
        ld hl, score_signature
        ld de, SECTOR_BUFFER
        ld bc, 8
        ldir
        ld hl, (HIGH_SCORE)
        ld (SECTOR_BUFFER + 8), hl

        di
        ld a, (boot_drive)
        ld de, SCORE_TRACK * 256 + SCORE_SECTOR
        ld b, 1
        ld hl, SECTOR_BUFFER
        call ROM_WRITESEC
        ei
        ld b, 1
        jr nc, .save_high_score_done
        ld (save_error_status), a
        ld b, 2
        bit 6, a
        jr nz, .save_high_score_done
        inc b
        ld hl, save_error_text + 7
        ex de, hl
        call hex_text
.save_high_score_done:
        ld a, b
        ld (SAVE_STATUS), a
        ret

; score_sector_read: the sector into SECTOR_BUFFER; CF set on an error.
; Called with the interrupts off (at start-up) or from the main loop.
score_sector_read:
        ld a, (boot_drive)
        ld de, SCORE_TRACK * 256 + SCORE_SECTOR
        ld b, 1
        ld hl, SECTOR_BUFFER
        jp ROM_READSEC

score_signature:
        db "KIVRELHI"
interrupts_for_disk: db 0
save_error_status: db 0

game_title:
        db "SNAKE   score         best", 0

ready_script:
        db 16, 3, CYAN
        db 0x12, 0x13, 0x11, 0x10
        db " or the joystick: steer", 0
        db 18, 3, WHITE
        db "RETURN, SPACE or trigger: start", 0
        db 20, 3, CYAN
        db "ESC: back to the menu", 0
        db 0xFF

over_script:
        db 9, 12, WHITE | BG_BLACK
        db "              ", 0
        db 10, 12, YELLOW | BG_BLACK
        db "  GAME  OVER  ", 0
        db 11, 12, WHITE | BG_BLACK
        db "              ", 0
        db 18, 3, WHITE | BG_BLACK
        db " RETURN: again     ESC: menu ", 0
        db 0xFF

new_best_script:
        db 13, 8, GREEN | BG_BLACK
        db " a new best score! ", 0
        db 0xFF
saved_script:
        db 14, 6, CYAN | BG_BLACK
        db " saved to the boot disk ", 0
        db 0xFF
protected_script:
        db 14, 3, MAGENTA | BG_BLACK
        db " the disk is write-protected ", 0
        db 0xFF
save_error_script:
        db 14, 5, RED | BG_BLACK
save_error_text:
        db " status 00: not saved ", 0
        db 0xFF

next_direction: db 0
hearts_eaten:   db 0
snake_head:     db 0
snake_tail:     db 0
step_delay:     db 0
step_countdown: db 0
sound_frames:   db 0
