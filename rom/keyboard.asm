; SPDX-License-Identifier: GPL-3.0-or-later
; ---------------------------------------------------------------- keyboard
; The keyboard controller is polled (its interrupt stays off). Each read of
; the status port lets the controller offer the next character of a paste,
; so waiting loops keep reading it.

; scankey: A = the code of a key that is ready, with NZ; A = 0 with Z when
; there is none. KEY_STATUS gets the controller's SHIFT and CTRL bits.
; Keeps every other register.
scankey:
        ld a, (PUSHBACK)
        or a
        jr z, sk_port
        push af
        xor a
        ld (PUSHBACK), a
        pop af
        ret
sk_port:
        in a, (KEY_CONTROL)
        rrca
        jr nc, sk_none
        rlca
        ld (KEY_STATUS), a
        in a, (KEY_DATA)
        or a
        ret nz
sk_none:
        xor a
        ret

; getkey: waits for a key; A = its code. Between polls the processor sleeps
; until the next frame. Keeps every other register.
getkey:
        call scankey
        ret nz
        call wait_frame
        jr getkey

; check_break: CF set when ESC was pressed. Any other key that is ready is
; kept for the next read, so typed-ahead input is not lost.
check_break:
        ld a, (PUSHBACK)
        or a
        ret nz                  ; CF clear
        call scankey
        ret z
        cp KEY_ESC
        scf
        ret z
        ld (PUSHBACK), a
        or a
        ret

; wait_frames: waits for B frames (0 = 256). Keeps every register but F.
wait_frames:
        push bc
wfs_frame:
        call wait_frame
        djnz wfs_frame
        pop bc
        ret

; wait_frame: sleeps until the end of the current frame: the frame interrupt
; is enabled for the HALT and put back as it was, as is the interrupt
; enable flip-flop. Keeps every register but F.
wait_frame:
        push af
        push bc
        ld a, i                 ; P/V = IFF2: interrupts were enabled
        push af
        in a, (IRQ_MASK)
        ld c, a
        ld a, 1
        out (IRQ_MASK), a
        ei
        halt
        di
        ld a, c
        out (IRQ_MASK), a
        pop af
        jp po, wf_disabled
        ei
wf_disabled:
        pop bc
        pop af
        ret

; ------------------------------------------------------------ line editor
; read_line: edits a line from the cursor position to the end of the row,
; into LINE_BUF (ending with 0). Keys: characters (ASCII and half-width
; katakana) are inserted at the cursor; BS deletes before it and DEL under
; it; LEFT, RIGHT, HOME and END move; UP brings back the previous line; ESC
; empties the line; RETURN ends it.
read_line:
        ld a, (CUR_ROW)
        ld (EDIT_ROW), a
        ld a, (CUR_COL)
        ld (EDIT_COL), a
        ld b, a
        ld a, COLUMNS - 1
        sub b
        ld (EDIT_MAX), a
rl_clear:
        xor a
        ld (EDIT_LEN), a
        ld (EDIT_POS), a
        ld (LINE_BUF), a
rl_redraw:
        call edit_redraw
rl_key:
        call edit_cursor
        call getkey
        cp KEY_RETURN
        jp z, rl_enter
        cp KEY_LINE_FEED
        jp z, rl_enter
        cp KEY_BS
        jr z, rl_backspace
        cp KEY_DEL
        jr z, rl_delete
        cp KEY_LEFT
        jr z, rl_left
        cp KEY_RIGHT
        jr z, rl_right
        cp KEY_HOME
        jr z, rl_home
        cp KEY_END
        jr z, rl_end
        cp KEY_UP
        jp z, rl_recall
        cp KEY_ESC
        jr z, rl_clear
        cp ' '
        jp c, rl_key
        cp 0x7F
        jr c, rl_insert
        cp 0xA1
        jp c, rl_key
        cp 0xE0
        jp nc, rl_key
rl_insert:
        ld c, a
        ld a, (EDIT_MAX)
        ld b, a
        ld a, (EDIT_LEN)
        cp b
        jp nc, rl_key           ; the line is full
        call edit_gap
        ld (hl), c
        ld hl, EDIT_LEN
        inc (hl)
        ld hl, EDIT_POS
        inc (hl)
        jr rl_redraw

rl_backspace:
        ld a, (EDIT_POS)
        or a
        jp z, rl_key
        dec a
        ld (EDIT_POS), a
rl_delete:
        ld a, (EDIT_POS)
        ld b, a
        ld a, (EDIT_LEN)
        cp b
        jp z, rl_key            ; nothing under the cursor
        call edit_close
        ld hl, EDIT_LEN
        dec (hl)
        jr rl_redraw

rl_left:
        ld a, (EDIT_POS)
        or a
        jp z, rl_key
        dec a
        ld (EDIT_POS), a
        jp rl_key

rl_right:
        ld a, (EDIT_LEN)
        ld b, a
        ld a, (EDIT_POS)
        cp b
        jp nc, rl_key
        inc a
        ld (EDIT_POS), a
        jp rl_key

rl_home:
        xor a
        ld (EDIT_POS), a
        jp rl_key

rl_end:
        ld a, (EDIT_LEN)
        ld (EDIT_POS), a
        jp rl_key

; UP: the previous line, as far as it fits.
rl_recall:
        ld hl, LAST_LINE
        ld de, LINE_BUF
        ld a, (EDIT_MAX)
        ld b, a
        ld c, 0
rr_char:
        ld a, (hl)
        or a
        jr z, rr_end
        ld a, c
        cp b
        jr nc, rr_end
        ld a, (hl)
        ld (de), a
        inc hl
        inc de
        inc c
        jr rr_char
rr_end:
        xor a
        ld (de), a
        ld a, c
        ld (EDIT_LEN), a
        ld (EDIT_POS), a
        jp rl_redraw

rl_enter:
        call hide_cursor
        ld a, (LINE_BUF)
        or a
        jr z, re_done
        ld hl, LINE_BUF
        ld de, LAST_LINE
        ld bc, 80
        ldir
re_done:
        jp new_line

; edit_gap: opens a gap at EDIT_POS (the text from there, with its 0,
; moves right by one); HL = the gap.
edit_gap:
        ld a, (EDIT_LEN)
        ld e, a
        ld d, 0
        ld hl, LINE_BUF
        add hl, de              ; the 0 at the end
        push bc
        ld a, (EDIT_POS)
        ld b, a
        ld a, e
        sub b
        inc a
        ld c, a
        ld b, 0                 ; length - position + 1 bytes
        ld d, h
        ld e, l
        inc de
        lddr
        inc hl                  ; the gap
        pop bc
        ret

; edit_close: removes the character at EDIT_POS.
edit_close:
        ld a, (EDIT_POS)
        ld e, a
        ld d, 0
        ld hl, LINE_BUF
        add hl, de
        ld a, (EDIT_LEN)
        sub e
        ld c, a
        ld b, 0                 ; length - position bytes, with the 0
        ld d, h
        ld e, l
        inc hl
        ldir
        ret

; edit_redraw: the line and blanks up to the end of the row.
edit_redraw:
        ld a, (EDIT_ROW)
        ld d, a
        ld a, (EDIT_COL)
        ld e, a
        call cell_at
        ld de, LINE_BUF
        ld a, (EDIT_MAX)
        inc a
        ld b, a
er_cell:
        ld a, (de)
        or a
        jr z, er_blank
        inc de
        jr er_put
er_blank:
        ld a, ' '
er_put:
        push bc
        call write_cell
        pop bc
        inc hl
        ld a, h
        and 0x07
        ld h, a
        djnz er_cell
        ret

; edit_cursor: the cursor onto EDIT_POS; CUR_COL follows it.
edit_cursor:
        ld a, (EDIT_ROW)
        ld d, a
        ld a, (EDIT_POS)
        ld e, a
        ld a, (EDIT_COL)
        add a, e
        ld e, a
        ld (CUR_COL), a
        call cell_at
        jp show_cursor
