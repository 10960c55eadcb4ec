; SPDX-License-Identifier: GPL-3.0-or-later
; Reads a whole 80-track disk in drive A sector by sector through the
; controller's ports: restore, then for every track a seek and sectors
; 1-16 read into 0x8000. Counts sectors that end with a nonzero status at
; ERRORS and halts.
        org 0x0000
ERRORS: equ 0xF000
BUFFER: equ 0x8000

        di
        ld sp, 0xFFF0
        xor a
        ld (ERRORS), a
        out (0x34), a
        ld a, 0x08              ; restore
        out (0x30), a
        in a, (0x30)
        ld d, 0
track:
        ld a, d
        out (0x33), a
        ld a, 0x18              ; seek
        out (0x30), a
        in a, (0x30)
        ld e, 1
sector:
        ld a, e
        out (0x32), a
        ld hl, BUFFER
        ld a, 0x80              ; read sector
        out (0x30), a
byte:
        in a, (0x30)
        bit 1, a
        jr z, sector_end
        in a, (0x33)
        ld (hl), a
        inc hl
        jr byte
sector_end:
        or a
        jr z, sector_ok
        ld hl, ERRORS
        inc (hl)
sector_ok:
        inc e
        ld a, e
        cp 17
        jr nz, sector
        inc d
        ld a, d
        cp 80
        jr nz, track
        halt
