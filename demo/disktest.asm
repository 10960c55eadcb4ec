; SPDX-License-Identifier: GPL-3.0-or-later
; ------------------------------------------------------------- disk test
; Writes a pattern over track 40 of the disk in drive B (drive A when the
; demo was booted from B), reads it back and compares, then puts the
; track's old contents back. A write or read-back that fails half way may
; have left part of the pattern on the track: the old contents go back then
; too. Only when nothing was written (the track could not be read first, or
; the disk refused the write as write-protected) is there nothing to put
; back. Each step shows the floppy controller's status as the ROM's sector
; calls return it.

TEST_TRACK:     equ 40
TEST_SECTORS:   equ 16

disk_test:
        ld a, 5
        call enter_screen
.disk_test_run:
        call blank_screen
        ld hl, disk_title
        call title_bar
        call run_disk_test
        call frame_clock_restart
.disk_test_wait:
        call wait_frame
        call read_input
        call input_action
        cp ACTION_BACK
        jp z, menu
        cp ACTION_SELECT
        jr z, .disk_test_run
        jr .disk_test_wait

run_disk_test:
        ld a, (boot_drive)      ; the other drive
        xor 1
        ld (test_drive), a
        add a, 'A'
        ld (drive_letter_text + 6), a
        ld hl, disk_script
        call draw_script
        ld hl, drive_letter_text
        ld a, WHITE
        ld (text_attr), a
        ld de, 2 * 256 + 2
        call print_at
        xor a
        ld (DISK_RESULT), a
        ; 1. restore: is there a disk, is it protected?
        ld a, (test_drive)
        out (FDC_DRIVE), a
        xor a
        out (FDC_STATUS), a     ; restore
        ld bc, 0
.run_disk_test_busy:
        in a, (FDC_STATUS)
        bit 0, a
        jr z, .run_disk_test_restored
        dec bc
        ld a, b
        or c
        jr nz, .run_disk_test_busy
        in a, (FDC_STATUS)
.run_disk_test_restored:
        ld (test_status), a
        ld d, 4
        call report_step
        ld a, (test_status)
        bit 7, a
        jr z, .run_disk_test_read
        ld a, 3
        ld (DISK_RESULT), a
        ld hl, no_disk_script
        jp draw_script
.run_disk_test_read:
        ; 2. read the track as it is
        ld hl, TRACK_SAVED
        ld a, READ_COMMAND
        call track_transfer
        ld d, 6
        call report_step
        jp c, .run_disk_test_unwritten
        ; 3. write the pattern: each byte from its address and the frame
        ; counter, so that a stale read cannot pass
        ld a, (FRAMES)
        ld (pattern_seed), a
        ld c, a
        ld hl, TRACK_BUFFER
        ld de, TEST_SECTORS * 256
.run_disk_test_pattern:
        ld a, l
        xor h
        add a, c
        ld (hl), a
        inc hl
        dec de
        ld a, d
        or e
        jr nz, .run_disk_test_pattern
        ld hl, TRACK_BUFFER
        ld a, WRITE_COMMAND
        call track_transfer
        ld d, 8
        call report_step
        jr nc, .run_disk_test_read_back
        ld a, (test_status)
        bit 6, a                ; refused as write-protected: nothing written
        jr nz, .run_disk_test_unwritten
        jr .run_disk_test_fault ; some sectors may hold the pattern
.run_disk_test_read_back:
        ; 4. read it back over the pattern (cleared first) and compare
        ld hl, TRACK_BUFFER
        ld de, TRACK_BUFFER + 1
        ld bc, TEST_SECTORS * 256 - 1
        ld (hl), 0
        ldir
        ld hl, TRACK_BUFFER
        ld a, READ_COMMAND
        call track_transfer
        ld d, 10
        call report_step
        jr c, .run_disk_test_fault
        call compare_track
        ; 5. the old contents back; the test passes when they went back
        ; and the pattern came back whole
        push af
        call put_back
        jr c, .run_disk_test_not_back
        pop af
        jr nz, test_failed
        ld a, 1
        ld (DISK_RESULT), a
        ld hl, passed_script
        jp draw_script
.run_disk_test_not_back:
        pop af
        jr test_failed
.run_disk_test_fault:
        call put_back
        jr test_failed
.run_disk_test_unwritten:
        ld a, WHITE
        ld (text_attr), a
        ld de, 14 * 256 + STATUS_COLUMN
        ld hl, unwritten_text
        call print_at
        ; fall through

test_failed:
        ld a, 2
        ld (DISK_RESULT), a
        ld hl, failed_script
        jp draw_script

READ_COMMAND:   equ 0
WRITE_COMMAND:  equ 1

; put_back: the track's old contents from TRACK_SAVED back onto the disk,
; reported on row 14. CF set on an error.
put_back:
        ld hl, TRACK_SAVED
        ld a, WRITE_COMMAND
        call track_transfer
        ld d, 14
        jp report_step

; track_transfer: the 16 sectors of the test track between HL and the
; disk (A = READ_COMMAND or WRITE_COMMAND), through the ROM, with the
; interrupts off for the timing of the data transfers. CF set on an
; error; test_status = the controller's status.
track_transfer:
        push af
        ld a, (test_drive)
        ld de, TEST_TRACK * 256 + 1
        ld b, TEST_SECTORS
        di
        pop af
        or a
        ld a, (test_drive)
        jr nz, .track_transfer_write
        call ROM_READSEC
        jr .track_transfer_done
.track_transfer_write:
        call ROM_WRITESEC
.track_transfer_done:
        ei
        jr c, .track_transfer_status
        in a, (FDC_STATUS)
.track_transfer_status:
        ld (test_status), a
        ret

; compare_track: Z when all 4096 bytes came back; otherwise NZ. Row 12
; says which.
compare_track:
        ld hl, TRACK_BUFFER
        ld bc, TEST_SECTORS * 256
.compare_track_byte:
        ld a, (pattern_seed)
        ld e, a
        ld a, l
        xor h
        add a, e
        cp (hl)
        jr nz, .compare_track_difference
        inc hl
        dec bc
        ld a, b
        or c
        jr nz, .compare_track_byte
        ld hl, equal_text
        call .compare_track_show
        xor a
        ret
.compare_track_difference:
        ld de, TRACK_BUFFER
        or a
        sbc hl, de
        ld a, h
        inc a                   ; sectors count from 1
        ld de, difference_text + 26
        call hex_text
        ld a, l
        ld de, difference_text + 35
        call hex_text
        ld hl, difference_text
        call .compare_track_show
        or 1
        ret
.compare_track_show:
        ld a, WHITE
        ld (text_attr), a
        ld de, 12 * 256 + STATUS_COLUMN
        jp print_at

; report_step: test_status on row D: its value and the names of the bits
; that are set (after a restore, bit 2 is track 0; after a transfer, lost
; data). Names that pass the row's end go on in the row below, which the
; steps leave free; a name that finds no room there is left out, the value
; shows every bit. Keeps the flags.
STATUS_COLUMN:  equ 32
NAMES_COLUMN:   equ STATUS_COLUMN + 11
NAMES_WIDTH:    equ 78 - NAMES_COLUMN   ; to column 77, and a comma after
report_step:
        push af
        ld a, d
        ld (report_row), a
        ld a, (test_status)
        ld de, status_text + 7
        call hex_text
        ld a, WHITE
        ld (text_attr), a
        ld a, (report_row)
        ld d, a
        ld e, STATUS_COLUMN
        ld hl, status_text
        call print_at
        ; the names into report_text: the first row's, 0, the second row's, 0
        ld hl, transfer_bits
        ld a, (report_row)
        cp 4
        jr nz, .report_step_names
        ld hl, restore_bits
.report_step_names:
        ld a, (test_status)
        and 0xFC                ; busy and data request say nothing here
        ld c, a
        ld de, report_text
        ld a, NAMES_WIDTH
        ld (names_room), a
        xor a
        ld (names_row), a
        ld b, 8
.report_step_bit:
        rlc c
        jr nc, .report_step_skip
        ld a, (hl)
        or a
        jr z, .report_step_skip
        call add_name
        jr .report_step_next
.report_step_skip:
        ld a, (hl)
        inc hl
        or a
        jr nz, .report_step_skip
.report_step_next:
        djnz .report_step_bit
        xor a
        ld (de), a
        inc de
        ld (de), a              ; no second row: an empty one
        ld a, GREEN
        ld hl, ok_text
        ld (text_attr), a
        ld a, (report_text)
        or a
        jr z, .report_step_print
        ld a, YELLOW
        ld (text_attr), a
        ld hl, report_text
.report_step_print:
        ld a, (report_row)
        ld d, a
        ld e, NAMES_COLUMN
        call print_at           ; HL: the second row
        ld a, (hl)
        or a
        jr z, .report_step_done
        ld a, (report_row)
        inc a
        ld d, a
        ld e, NAMES_COLUMN
        call print_at
.report_step_done:
        pop af
        ret

; add_name: appends the name at HL (not empty) to the names at DE, after
; ", " on the same row when it fits, else after "," and a row's end 0 on
; the second row; on the second row a name that does not fit is dropped.
; HL and DE move on. Keeps BC.
add_name:
        push bc
        push hl
        ld b, 0
.add_name_measure:
        ld a, (hl)
        inc hl
        or a
        jr z, .add_name_measured
        inc b
        jr .add_name_measure
.add_name_measured:
        pop hl                  ; B = the name's length
        ld a, (names_row)
        or a
        jr z, .add_name_first
        ld a, (names_room)
        sub 2
        jr c, .add_name_no_room
        cp b
        jr c, .add_name_no_room
        ld (names_room), a
        ld a, ','
        ld (de), a
        inc de
        ld a, ' '
        ld (de), a
        inc de
        jr .add_name_copy
.add_name_no_room:
        ld a, (names_row)
        cp 2
        jr z, .add_name_drop
        ld a, ','
        ld (de), a
        inc de
        xor a
        ld (de), a
        inc de
        ld a, NAMES_WIDTH
        ld (names_room), a
        ld a, 2
        ld (names_row), a
        jr .add_name_copy
.add_name_first:
        inc a
        ld (names_row), a
.add_name_copy:
        ld a, (names_room)
        sub b
        ld (names_room), a
.add_name_byte:
        ld a, (hl)
        inc hl
        or a
        jr z, .add_name_done
        ld (de), a
        inc de
        jr .add_name_byte
.add_name_drop:
        ld a, (hl)
        inc hl
        or a
        jr nz, .add_name_drop
.add_name_done:
        pop bc
        ret

; Names of the status bits, from bit 7 down; an empty name is a bit not
; reported.
restore_bits:
        db "no disk", 0
        db "write-protected", 0
        db 0
        db "seek error", 0
        db 0
        db "track 0", 0
        db 0
        db 0
transfer_bits:
        db "not ready", 0
        db "write-protected", 0
        db "write fault", 0
        db "record not found", 0
        db "CRC error", 0
        db "lost data", 0
        db 0
        db 0

ok_text:
        db "ok", 0, 0           ; and no second row
status_text:
        db "status 00:", 0
unwritten_text:
        db "not needed: nothing was written", 0
equal_text:
        db "all 4096 bytes came back      ", 0
difference_text:
        db "first difference: sector 00, byte 00", 0
drive_letter_text:
        db "Drive B, track 40, sectors 1-16 (4096 bytes); its contents are put back.", 0

disk_title:
        db "Disk test: write, read back and compare a track", 0

disk_script:
        db 4, 2, CYAN
        db "Restore: the head to track 0", 0
        db 6, 2, CYAN
        db "Read the track as it is", 0
        db 8, 2, CYAN
        db "Write a test pattern", 0
        db 10, 2, CYAN
        db "Read it back", 0
        db 12, 2, CYAN
        db "Compare", 0
        db 14, 2, CYAN
        db "Write the old contents back", 0
        db 20, 2, WHITE
        db "RETURN", 1, CYAN
        db ": test again   ", 1, WHITE
        db "ESC", 1, CYAN
        db ": back to the menu", 0
        db 22, 2, CYAN
        db "Statuses are the floppy controller's: 80 not ready, 40 write-protected,", 0
        db 23, 2, CYAN
        db "20 write fault, 10 record not found, 08 CRC error, 04 lost data.", 0
        db 0xFF

passed_script:
        db 17, 2, GREEN | REVERSE
        db " PASSED ", 1, WHITE
        db "  the drive wrote and read the track without a fault.", 0
        db 0xFF
failed_script:
        db 17, 2, RED | REVERSE
        db " FAILED ", 1, WHITE
        db "  see the statuses above.", 0
        db 0xFF
no_disk_script:
        db 17, 2, YELLOW | REVERSE
        db " NO DISK ", 1, WHITE
        db "  put a disk image into that drive, then press RETURN.", 0
        db 0xFF

test_drive:     db 1
test_status:    db 0
pattern_seed:   db 0
report_row:     db 0
names_row:      db 0    ; 0 no name yet, 1 the first row, 2 the second
names_room:     db 0    ; columns left on the row
report_text:    ds 80
