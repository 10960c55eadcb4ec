; SPDX-License-Identifier: GPL-3.0-or-later
; ------------------------------------------------------- monitor commands
; Each command is entered with DE after its letter.

cmd_help:
        ld hl, help_text
        jp putstr

help_text:
        db "D [from [to]]          dump memory (ESC stops; D alone goes on)", 13
        db "E addr bytes 'text'    write bytes and quoted text into memory", 13
        db "F from to byte         fill memory", 13
        db "G addr                 go to a program; its RET comes back here", 13
        db "C addr                 call a program and show its registers", 13
        db "I port                 read a port (16-bit: B is the high byte)", 13
        db "O port byte            write a port", 13
        db "R drive track sector addr [count]   read sectors into memory", 13
        db "W drive track sector addr [count]   write sectors from memory", 13
        db "B [drive]              boot from drive A or B", 13
        db "T [period]             PSG tone, period 1-3FF (default 11E: 440 Hz)", 13
        db "Z                      beep", 13
        db "K                      keyboard test: key codes (ESC ends)", 13
        db "J [code]               kanji ROM glyphs from a JIS code (default 3021)", 13
        db "L                      clear the screen", 13
        db "Numbers are hexadecimal; drives are A or B. Keys: BS, DEL, cursor,", 13
        db "HOME, END, UP (the last line), ESC (empty the line), KANA for katakana.", 13
        db 0

; ------------------------------------------------------------------- dump
cmd_dump:
        call opt_number
        jr nc, cd_from
        ld hl, (DUMP_NEXT)
        jr cd_default_length
cd_from:
        push hl
        call opt_number
        pop bc                  ; BC = from
        jr c, cd_from_only
        call end_of_line
        or a
        sbc hl, bc              ; to - from
        jp c, out_of_range
        jr cd_start
cd_from_only:
        ld h, b
        ld l, c
cd_default_length:
        ld b, h
        ld c, l
        ld hl, 0x007F           ; 128 bytes
cd_start:
        ld (DUMP_REMAIN), hl
        ld h, b
        ld l, c
cd_line:
        ld (DUMP_NEXT), hl
        call check_break
        ret c
        call dump_line
        jr nc, cd_line
        ld (DUMP_NEXT), hl
        ret

; dump_line: "AAAA: " and up to 16 bytes from HL in hexadecimal and as
; characters. HL moves on; CF set when it was the last line of the dump.
dump_line:
        call print_hex16
        ld a, ':'
        call putchar
        ld de, (DUMP_REMAIN)
        ld a, d
        or a
        jr nz, dl_full
        ld a, e
        cp 16
        jr nc, dl_full
        inc a
        jr dl_count
dl_full:
        ld a, 16
dl_count:
        ld c, a                 ; bytes on this line
        push hl
        ld b, 0
dl_hex:
        ld a, b
        cp c
        jr nc, dl_pad
        call print_space
        ld a, (hl)
        call print_hex8
        inc hl
        jr dl_hex_next
dl_pad:
        call print_inline
        db "   ", 0
dl_hex_next:
        inc b
        ld a, b
        cp 16
        jr nz, dl_hex
        pop hl
        call print_inline
        db "  ", 0
        ld b, c
dl_text:
        ld a, (hl)
        call printable_or_dot
        call put_glyph
        inc hl
        djnz dl_text
        call fresh_line
        ld de, (DUMP_REMAIN)
        ld a, d
        or a
        jr nz, dl_more
        ld a, e
        cp 16
        jr nc, dl_more
        scf
        ret
dl_more:
        ld a, e
        sub 16
        ld e, a
        jr nc, dl_store
        dec d
dl_store:
        ld (DUMP_REMAIN), de
        or a
        ret

; ------------------------------------------------------------------- edit
; E addr item ...: items are bytes (00-FF) and quoted text ('...' or "...";
; a quote that is not closed runs to the end of the line). The line is
; checked first and only then written, so a mistake writes nothing.
cmd_edit:
        call need_number
        push hl
        push de
        call skip_spaces
        jp z, missing_argument
        xor a
        ld (EDIT_WRITING), a
        call edit_items         ; check
        pop de
        pop ix
        ld a, 1
        ld (EDIT_WRITING), a
edit_items:
        call skip_spaces
        ret z
        cp QUOTE
        jr z, ei_text
        cp DOUBLE_QUOTE
        jr z, ei_text
        call need_byte
        call ei_store
        jr edit_items
ei_text:
        ld c, a                 ; the quote
        inc de
ei_char:
        ld a, (de)
        or a
        ret z
        inc de
        cp c
        jr z, edit_items
        call ei_store
        jr ei_char
ei_store:
        push af
        ld a, (EDIT_WRITING)
        or a
        jr z, es_skip
        pop af
        ld (ix+0), a
        inc ix
        ret
es_skip:
        pop af
        ret

; ------------------------------------------------------------------- fill
cmd_fill:
        call need_number
        push hl                 ; from
        call need_number
        push hl                 ; to
        call need_byte
        push af
        call end_of_line
        pop af
        pop de                  ; to
        pop hl                  ; from
        push af
        call check_work_area
        ex de, hl               ; HL = to, DE = from
        or a
        sbc hl, de
        jp c, out_of_range
        ld b, h
        ld c, l                 ; bytes less one
        ex de, hl               ; HL = from
        pop af
        ld (hl), a
        ld a, b
        or c
        ret z
        ld d, h
        ld e, l
        inc de
        ldir
        ret

; ----------------------------------------------------------- go and call
cmd_go:
        call need_number
        call end_of_line
        ld de, monitor_resume
        push de
        jp (hl)

cmd_call:
        call need_number
        call end_of_line
        ld de, call_returned
        push de
        jp (hl)

call_returned:
        push af
        push bc
        push de
        push hl
        call resume_devices
        call fresh_line
        call print_inline
        db "Returned: ", 0
        call print_registers
        jp monitor_loop

; monitor_resume: where a program started by G returns.
monitor_resume:
        call resume_devices
        jp monitor_loop

; resume_devices: the ROM mapped, devices quiet and the display set up again
; after a program.
resume_devices:
        di
        ld a, ROM_ON
        out (SYSTEM_CONTROL), a
        nop
        call quiet_devices
        jp setup_video

; ---------------------------------------------------------------- ports
cmd_in:
        call need_number
        call end_of_line
        ld b, h
        ld c, l
        in a, (c)
        push af
        call print_inline
        db "Port ", 0
        call print_hex16
        call print_inline
        db " = ", 0
        pop af
        call print_hex8
        jp new_line

cmd_out:
        call need_number
        push hl
        call need_byte
        push af
        call end_of_line
        pop af
        pop bc
        out (c), a
        ret

; --------------------------------------------------------------- sectors
; R and W: drive, track, sector, address and an optional count (1-FF). R
; refuses a block that would reach the work area.
cmd_read:
        ld a, FDC_READ
        jr disk_command
cmd_write:
        ld a, FDC_WRITE
disk_command:
        push af
        call need_drive
        ld (ARG_DRIVE), a
        call need_byte
        ld (ARG_TRACK), a
        call need_byte
        ld (ARG_SECTOR), a
        call need_number
        ld (ARG_ADDRESS), hl
        call opt_number
        jr nc, dc_count
        ld hl, 1
dc_count:
        ld a, h
        or a
        jp nz, out_of_range
        or l
        jp z, out_of_range
        ld (ARG_COUNT), a
        call end_of_line
        pop af
        cp FDC_WRITE
        jr z, dc_write
        ld hl, (ARG_ADDRESS)
        ld a, (ARG_COUNT)
        call block_end
        jr nc, dc_read
        call print_inline
        db "? The sectors would reach the ROM's work area FC00-FFFF.", 13, 0
        ret
dc_read:
        call dc_arguments
        call read_sectors
        jr dc_result
dc_write:
        call dc_arguments
        call write_sectors
dc_result:
        jp c, report_disk_error
        call print_inline
        db "OK", 13, 0
        ret

dc_arguments:
        ld hl, ARG_TRACK
        ld d, (hl)
        inc hl
        ld e, (hl)
        inc hl
        ld b, (hl)
        ld hl, (ARG_ADDRESS)
        ld a, (ARG_DRIVE)
        ret

; block_end: DE = HL + 256 * A, the end of a block of A sectors at HL; CF
; set when the block goes past FC00 (or past FFFF).
block_end:
        add a, h
        ret c
        ld d, a
        ld e, l
        cp WORK_START / 256
        ccf
        ret nc                  ; ends below FC00
        scf
        ret nz                  ; ends above FC00
        ld a, e
        or a
        ret z                   ; exactly FC00 (CF clear)
        scf
        ret

; ------------------------------------------------------------------- boot
cmd_boot:
        call skip_spaces
        ld a, 0
        jr z, cb_boot
        call need_drive
        push af
        call end_of_line
        pop af
cb_boot:
        jp boot_from

; ----------------------------------------------------------- small ones
cmd_beep:
        call end_of_line
        jp beep

cmd_clear:
        call end_of_line
        jp cls

; ---------------------------------------------------------- keyboard test
; Shows the code of every key, its character and the SHIFT and CTRL state
; the controller reported, until ESC.
cmd_keys:
        call end_of_line
        call print_inline
        db "Keyboard test: press keys; ESC ends.", 13, 0
ck_key:
        call getkey
        push af
        call print_inline
        db "Key ", 0
        pop af
        push af
        call print_hex8
        call print_space
        call print_space
        pop af
        push af
        call key_name
        ld a, (KEY_STATUS)
        bit 6, a
        jr z, ck_no_shift
        call print_inline
        db " SHIFT", 0
ck_no_shift:
        ld a, (KEY_STATUS)
        bit 7, a
        jr z, ck_no_ctrl
        call print_inline
        db " CTRL", 0
ck_no_ctrl:
        call new_line
        pop af
        cp KEY_ESC
        jr nz, ck_key
        ret

; key_name: the name of the key code in A: the character itself, a name for
; the editing keys, or ^X for other control codes.
key_name:
        ld hl, key_names
kn_find:
        ld c, a
        ld a, (hl)
        inc hl
        or a
        jr z, kn_none
        cp c
        ld a, c
        jp z, putstr
kn_skip:
        inc hl
        ld a, (hl)
        or a
        jr nz, kn_skip
        inc hl
        ld a, c
        jr kn_find
kn_none:
        ld a, c
        cp ' '
        jr nc, kn_glyph
        push af
        ld a, '^'
        call putchar
        pop af
        add a, '@'
kn_glyph:
        jp put_glyph

key_names:
        db KEY_BS
        db "BS", 0
        db 0x09
        db "TAB", 0
        db KEY_RETURN
        db "RETURN", 0
        db KEY_ESC
        db "ESC", 0
        db KEY_HOME
        db "HOME", 0
        db KEY_UP
        db "UP", 0
        db 0x1C
        db "DOWN", 0
        db KEY_LEFT
        db "LEFT", 0
        db KEY_RIGHT
        db "RIGHT", 0
        db KEY_DEL
        db "DEL", 0
        db 0x0F
        db "INS", 0
        db KEY_END
        db "END", 0
        db ' '
        db "SPACE", 0
        db 0
