; SPDX-License-Identifier: GPL-3.0-or-later
; -------------------------------------------------------------------- boot
; A Kivrel boot disk carries a header in track 0, sector 1:
;   0   6 bytes  "KIVREL"
;   6   1        header version: 1
;   7   1        sectors to load, 1 or more
;   8   2        load address, 4000 or above
;   10  2        entry address, inside the loaded program
;   12  4        reserved, 0
;   16  32       title, ended by 0 when shorter
; The program follows from track 0, sector 2 on; it must end at FC00 at
; the latest, below the ROM's work area. The header sector stays in
; SECTOR_BUF.

HEADER_VERSION: equ 6
HEADER_COUNT:   equ 7
HEADER_LOAD:    equ 8
HEADER_ENTRY:   equ 10
HEADER_TITLE:   equ 16
TITLE_LENGTH:   equ 32

; boot_from: boots drive A (0 or 1). Returns, after a one-line message, when
; the disk cannot be booted; never returns otherwise.
boot_from:
        and 1
        ld (BOOT_DRIVE), a
        ld de, 0x0001           ; track 0, sector 1
        ld b, 1
        ld hl, SECTOR_BUF
        call read_sectors
        jr nc, bf_read
        bit 7, a
        jp z, report_disk_error
        call print_inline
        db "No disk in drive ", 0
        ld a, (BOOT_DRIVE)
        call print_drive_letter
        ld a, '.'
        call putchar
        jp new_line
bf_read:
        ld hl, SECTOR_BUF
        ld de, boot_signature
        ld b, 6
bf_signature:
        ld a, (de)
        cp (hl)
        jp nz, bf_no_signature
        inc hl
        inc de
        djnz bf_signature
        ld a, (hl)              ; the header version
        cp 1
        jp nz, bf_bad_version
        ld a, (SECTOR_BUF + HEADER_COUNT)
        or a
        jp z, bf_no_sectors
        ld hl, (SECTOR_BUF + HEADER_LOAD)
        ld a, h
        cp 0x40
        jp c, bf_under_rom
        ; The end: load + 256 * count, at most FC00.
        ld a, (SECTOR_BUF + HEADER_COUNT)
        add a, h
        jp c, bf_too_long
        ld d, a
        ld e, l
        cp WORK_START / 256
        jr c, bf_fits
        jp nz, bf_too_long
        ld a, e
        or a
        jp nz, bf_too_long
bf_fits:
        ld (BOOT_HEADER_END), de
        ; The entry: load <= entry < end.
        ld de, (SECTOR_BUF + HEADER_ENTRY)
        ex de, hl               ; HL = entry, DE = load
        or a
        sbc hl, de
        jp c, bf_bad_entry
        add hl, de
        ld de, (BOOT_HEADER_END)
        or a
        sbc hl, de
        jp nc, bf_bad_entry
        ; Load and start.
        call drive_prefix
        call print_inline
        db "booting ", 0
        call print_title
        call new_line
        ld a, (BOOT_DRIVE)
        ld de, 0x0002           ; track 0, sector 2
        ld hl, SECTOR_BUF + HEADER_COUNT
        ld b, (hl)
        ld hl, (SECTOR_BUF + HEADER_LOAD)
        call read_sectors
        jp c, report_disk_error
        ld hl, BOOT_MARK_VALUE
        ld (BOOT_MARK), hl
        ld hl, program_returned
        push hl
        ld hl, (SECTOR_BUF + HEADER_ENTRY)
        ld a, (BOOT_DRIVE)
        jp (hl)

bf_no_signature:
        call drive_prefix
        call print_inline
        db "not a Kivrel boot disk (no KIVREL signature in track 0, sector 1).", 13, 0
        ret
bf_bad_version:
        push af
        call bad_header
        call print_inline
        db "version ", 0
        pop af
        call print_hex8
        call print_inline
        db " is not known.", 13, 0
        ret
bf_no_sectors:
        call bad_header
        call print_inline
        db "no sectors to load.", 13, 0
        ret
bf_under_rom:
        call bad_header
        call print_inline
        db "load address ", 0
        call print_hex16
        call print_inline
        db " is in the ROM area 0000-3FFF.", 13, 0
        ret
bf_too_long:
        call bad_header
        ld a, (SECTOR_BUF + HEADER_COUNT)
        call print_hex8
        call print_inline
        db " sectors from ", 0
        ld hl, (SECTOR_BUF + HEADER_LOAD)
        call print_hex16
        call print_inline
        db " do not fit below FC00.", 13, 0
        ret
bf_bad_entry:
        call bad_header
        call print_inline
        db "entry ", 0
        ld hl, (SECTOR_BUF + HEADER_ENTRY)
        call print_hex16
        call print_inline
        db " is outside the program.", 13, 0
        ret

bad_header:
        call drive_prefix
        call print_inline
        db "bad boot header: ", 0
        ret

; "Drive A: " for BOOT_DRIVE.
drive_prefix:
        call print_inline
        db "Drive ", 0
        ld a, (BOOT_DRIVE)
        call print_drive_letter
        call print_inline
        db ": ", 0
        ret

; The title in quotes; characters that have no glyph of their own show as
; dots.
print_title:
        ld a, DOUBLE_QUOTE
        call putchar
        ld hl, SECTOR_BUF + HEADER_TITLE
        ld b, TITLE_LENGTH
pt_char:
        ld a, (hl)
        or a
        jr z, pt_end
        call printable_or_dot
        call putchar
        inc hl
        djnz pt_char
pt_end:
        ld a, DOUBLE_QUOTE
        jp putchar

; printable_or_dot: A stays when it is ASCII or half-width katakana, else '.'.
printable_or_dot:
        cp ' '
        jr c, pod_dot
        cp 0x7F
        ret c
        cp 0xA1
        jr c, pod_dot
        cp 0xE0
        ret c
pod_dot:
        ld a, '.'
        ret

program_returned:
        call print_inline
        db 13
        db "The boot program returned to the ROM.", 13, 0
        jp monitor_entry

boot_signature:
        db "KIVREL"

; report_disk_error: one line for a failed transfer: A = status, D and E the
; sector, DISK_DRIVE and DISK_COMMAND the rest.
report_disk_error:
        push af
        call fresh_line
        ld a, (DISK_COMMAND)
        cp FDC_WRITE
        ld hl, text_read_error
        jr nz, rde_kind
        ld hl, text_write_error
rde_kind:
        call putstr
        call print_inline
        db " error: drive ", 0
        ld a, (DISK_DRIVE)
        call print_drive_letter
        call print_inline
        db " track ", 0
        ld a, d
        call print_hex8
        call print_inline
        db " sector ", 0
        ld a, e
        call print_hex8
        call print_inline
        db ", status ", 0
        pop af
        push af
        call print_hex8
        ld hl, DISK_ERRORS
        and (hl)
        ld c, a
        ld hl, status_names
rde_bit:
        ld a, (hl)
        or a
        jr z, rde_done
        inc hl
        and c
        jr z, rde_skip
        call print_space
        call putstr
        jr rde_bit
rde_skip:
        ld a, (hl)
        inc hl
        or a
        jr nz, rde_skip
        jr rde_bit
rde_done:
        pop af
        jp new_line

text_read_error:
        db "Read", 0
text_write_error:
        db "Write", 0

status_names:
        db 0x80
        db "(not ready)", 0
        db 0x40
        db "(write-protected)", 0
        db 0x20
        db "(write fault)", 0
        db 0x10
        db "(record not found)", 0
        db 0x08
        db "(CRC error)", 0
        db 0x04
        db "(lost data)", 0
        db 0
