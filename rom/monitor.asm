; SPDX-License-Identifier: GPL-3.0-or-later
; ----------------------------------------------------------------- monitor
; A prompt "* ", a line, a command letter and hexadecimal arguments. Every
; command returns to monitor_loop; errors print one line and jump there,
; which also resets the stack.

; monitor_entry: from the start-up, from a boot program (the call table, or
; its return) and after a break. The display is set up again, since a
; program may have changed the mode, the controller or the font; the text
; on the screen stays.
monitor_entry:
        di
        ld sp, STACK_TOP
        ld a, ROM_ON            ; harmless when the ROM is already mapped
        out (SYSTEM_CONTROL), a
        nop
        call quiet_devices
        call setup_video
        ld hl, 0
        ld (BOOT_MARK), hl
        call set_plain
        call fresh_line
        call print_inline
        db "Monitor: H for help.", 13, 0

monitor_loop:
        di
        ld sp, STACK_TOP
        im 1
        ld hl, 0
        ld (BOOT_MARK), hl
        call set_plain
        call fresh_line
        ld a, '*'
        call putchar
        call print_space
        call read_line
        ld de, LINE_BUF
        call skip_spaces
        jr z, monitor_loop
        call upper_case
        inc de
        ld hl, command_table
ml_find:
        ld c, a
        ld a, (hl)
        or a
        jr z, ml_unknown
        cp c
        ld a, c
        inc hl
        jr z, ml_found
        inc hl
        inc hl
        jr ml_find
ml_found:
        ld a, (hl)
        inc hl
        ld h, (hl)
        ld l, a
        ld bc, monitor_loop
        push bc
        jp (hl)
ml_unknown:
        call print_inline
        db "? Unknown command: H lists the commands.", 13, 0
        jr monitor_loop

command_table:
        db 'H'
        dw cmd_help
        db '?'
        dw cmd_help
        db 'D'
        dw cmd_dump
        db 'E'
        dw cmd_edit
        db 'F'
        dw cmd_fill
        db 'G'
        dw cmd_go
        db 'C'
        dw cmd_call
        db 'I'
        dw cmd_in
        db 'O'
        dw cmd_out
        db 'R'
        dw cmd_read
        db 'W'
        dw cmd_write
        db 'B'
        dw cmd_boot
        db 'T'
        dw cmd_tone
        db 'Z'
        dw cmd_beep
        db 'K'
        dw cmd_keys
        db 'J'
        dw cmd_kanji
        db 'L'
        dw cmd_clear
        db 0

; ------------------------------------------------------- argument parsing
; DE walks the line. Required arguments end the command with a message
; when they are missing or malformed.

; skip_spaces: DE to the next character that is not a space (or a comma);
; A = it, Z at the end of the line.
skip_spaces:
        ld a, (de)
        cp ' '
        jr z, ss_next
        cp ','
        jr z, ss_next
        or a
        ret
ss_next:
        inc de
        jr skip_spaces

upper_case:
        cp 'a'
        ret c
        cp 'z' + 1
        ret nc
        sub 'a' - 'A'
        ret

; hex_digit: A (any case) to its value with CF clear, or CF set.
hex_digit:
        call upper_case
        sub '0'
        ret c
        cp 10
        ccf
        ret nc
        sub 'A' - '0'
        ret c
        cp 6
        ccf
        ret c
        add a, 10
        ret

; opt_number: HL = the next number, CF clear; CF set at the end of the line.
; A malformed number ends the command.
opt_number:
        call skip_spaces
        scf
        ret z
; need_number: HL = the next number; the command ends when there is none.
need_number:
        call skip_spaces
        jr z, missing_argument
        ld hl, 0
        ld b, 0                 ; digits
nn_digit:
        ld a, (de)
        call hex_digit
        jr c, nn_end
        ld c, a
        inc b
        ld a, b
        cp 5
        jr nc, bad_number       ; a fifth digit
        add hl, hl
        add hl, hl
        add hl, hl
        add hl, hl
        ld a, c
        or l
        ld l, a
        inc de
        jr nn_digit
nn_end:
        ld a, b
        or a
        jr z, bad_number
        ld a, (de)              ; a number ends with a space, a comma or the line
        or a
        ret z
        cp ' '
        ret z
        cp ','
        ret z
        jr bad_number

; need_byte: A = the next number, which must be below 100.
need_byte:
        call need_number
        ld a, h
        or a
        jr nz, bad_number
        ld a, l
        or a                    ; CF clear
        ret

; end_of_line: the command takes no more arguments.
end_of_line:
        call skip_spaces
        ret z
        call print_inline
        db "? Too many arguments.", 13, 0
        jp monitor_loop

missing_argument:
        call print_inline
        db "? An argument is missing: H shows the commands.", 13, 0
        jp monitor_loop

bad_number:
        call print_inline
        db "? Bad number: numbers are hexadecimal, 0-FFFF.", 13, 0
        jp monitor_loop

out_of_range:
        call print_inline
        db "? Out of range.", 13, 0
        jp monitor_loop

; need_drive: A = 0 for drive A (written A or 0), 1 for B (B or 1).
need_drive:
        call skip_spaces
        jp z, missing_argument
        call upper_case
        cp 'A'
        jr z, nd_a
        cp '0'
        jr z, nd_a
        cp 'B'
        jr z, nd_b
        cp '1'
        jr z, nd_b
nd_bad:
        call print_inline
        db "? The drive is A or B.", 13, 0
        jp monitor_loop
nd_a:
        ld c, 0
        jr nd_end
nd_b:
        ld c, 1
nd_end:
        inc de
        ld a, (de)
        or a
        jr z, nd_done
        cp ' '
        jr z, nd_done
        cp ','
        jr nz, nd_bad
nd_done:
        ld a, c
        ret

; Refuses a range HL..DE (inclusive) that reaches into the work area.
check_work_area:
        ld a, d
        cp WORK_START / 256
        ret c
        call print_inline
        db "? The range reaches the ROM's work area FC00-FFFF.", 13, 0
        jp monitor_loop

; rst_break: a restart instruction (RST 08-30) stops the program: its
; address and registers are shown and the monitor takes over.
rst_break:
        push af
        push bc
        push de
        push hl
        ld a, ROM_ON
        out (SYSTEM_CONTROL), a
        nop
        call set_plain
        call fresh_line
        call print_inline
        db "Break at ", 0
        ld hl, 8
        add hl, sp
        ld a, (hl)
        inc hl
        ld h, (hl)
        ld l, a
        dec hl                  ; the RST itself
        call print_hex16
        call print_space
        call print_registers
        jp monitor_entry

; print_registers: the four register pairs pushed last (AF first pushed),
; as AF= BC= DE= HL=, from the caller's stack.
print_registers:
        ld hl, 2 + 6
        add hl, sp
        ld de, register_names
        ld b, 4
pr_pair:
        push bc
        ex de, hl
        call putstr             ; the name
        ex de, hl
        ld a, (hl)
        inc hl
        push af
        ld a, (hl)
        dec hl
        dec hl
        dec hl
        call print_hex8
        pop af
        call print_hex8
        call print_space
        pop bc
        djnz pr_pair
        jp new_line

register_names:
        db "AF=", 0
        db "BC=", 0
        db "DE=", 0
        db "HL=", 0
