; SPDX-License-Identifier: GPL-3.0-or-later
; A small floppy driver that runs a script of controller operations through
; ports 0x30-0x34, as a disk BIOS would, and logs what it sees.
;
; The test puts the script at SCRIPT after the reset; the program logs into
; OUTPUT and stores the end of the log at OUTEND, then halts.
;
; Script operations (one byte each, then their operands):
;   0                         end
;   1 port value              OUT (port),value
;   2 port                    IN A,(port); log A
;   3 command                 data-in command (read sector, read address,
;                             read track): logs status, count (2 bytes), then
;                             the bytes read while the controller requests data
;   4 command seed            data-out command (write sector): writes seed,
;                             seed+1, ... while the controller requests data;
;                             logs status and count
;   5 cyl head first count n fill
;                             formats the current track (write track): builds
;                             a standard track of count sectors of 128 << n
;                             bytes, records first.., data bytes fill + record;
;                             logs status and count
        org 0x0000

SCRIPT: equ 0xD000
OUTPUT: equ 0x4000
OUTEND: equ 0xCFFE
STREAM: equ 0xB000          ; the 6144-byte raw track to write
STREAMLEN: equ 6144

FMTCYL: equ 0xCFF0
FMTHEAD: equ 0xCFF1
FMTREC: equ 0xCFF2
FMTCOUNT: equ 0xCFF3
FMTSIZE: equ 0xCFF4
FMTFILL: equ 0xCFF5

STATUS: equ 0x30
DATA: equ 0x33

        di
        ld sp, 0xFFF0
        ld ix, SCRIPT
        ld de, OUTPUT
next:
        ld a, (ix+0)
        inc ix
        or a
        jr z, finish
        cp 1
        jr z, op_out
        cp 2
        jr z, op_in
        cp 3
        jr z, op_read
        cp 4
        jp z, op_write
        cp 5
        jp z, op_format
finish:
        ld (OUTEND), de
        di
        halt

op_out:
        ld c, (ix+0)
        ld a, (ix+1)
        inc ix
        inc ix
        out (c), a
        jr next

op_in:
        ld c, (ix+0)
        inc ix
        in a, (c)
        ld (de), a
        inc de
        jr next

; ---- data in: status, count, data
op_read:
        ld a, (ix+0)
        inc ix
        push de
        inc de
        inc de
        inc de
        ld bc, 0
        out (STATUS), a
rd_loop:
        in a, (STATUS)
        bit 2, a            ; lost data: the transfer is over
        jr nz, rd_done
        bit 1, a            ; data request
        jr z, rd_done
        in a, (DATA)
        ld (de), a
        inc de
        inc bc
        jr rd_loop
rd_done:
        pop hl
        ld (hl), a
        inc hl
        ld (hl), c
        inc hl
        ld (hl), b
        jr next

; ---- data out: status, count
op_write:
        ld a, (ix+0)
        ld l, (ix+1)
        inc ix
        inc ix
        ld bc, 0
        out (STATUS), a
wr_loop:
        in a, (STATUS)
        bit 2, a
        jr nz, wr_done
        bit 1, a
        jr z, wr_done
        ld a, l
        out (DATA), a
        inc l
        inc bc
        jr wr_loop
wr_done:
        call log_status_count
        jp next

log_status_count:
        ld (de), a
        inc de
        ld a, c
        ld (de), a
        inc de
        ld a, b
        ld (de), a
        inc de
        ret

; ---- write track
op_format:
        ld a, (ix+0)
        ld (FMTCYL), a
        ld a, (ix+1)
        ld (FMTHEAD), a
        ld a, (ix+2)
        ld (FMTREC), a
        ld a, (ix+3)
        ld (FMTCOUNT), a
        ld a, (ix+4)
        ld (FMTSIZE), a
        ld a, (ix+5)
        ld (FMTFILL), a
        ld bc, 6
        add ix, bc
        push de
        ; the whole stream is gap filler first
        ld hl, STREAM
        ld (hl), 0x4E
        ld de, STREAM + 1
        ld bc, STREAMLEN - 1
        ldir
        ld hl, STREAM + 80  ; GAP4a
        xor a
        ld b, 12
        call emit
        ld a, 0xC2
        ld b, 3
        call emit
        ld (hl), 0xFC
        inc hl
        ld bc, 50           ; GAP1
        add hl, bc
fmt_sector:
        ld a, (FMTCOUNT)
        or a
        jr z, fmt_write
        dec a
        ld (FMTCOUNT), a
        xor a
        ld b, 12
        call emit
        ld a, 0xF5
        ld b, 3
        call emit
        ld (hl), 0xFE
        inc hl
        ld a, (FMTCYL)
        ld (hl), a
        inc hl
        ld a, (FMTHEAD)
        ld (hl), a
        inc hl
        ld a, (FMTREC)
        ld (hl), a
        inc hl
        ld a, (FMTSIZE)
        ld (hl), a
        inc hl
        ld (hl), 0xF7
        inc hl
        ld bc, 22           ; GAP2
        add hl, bc
        xor a
        ld b, 12
        call emit
        ld a, 0xF5
        ld b, 3
        call emit
        ld (hl), 0xFB
        inc hl
        ; data: 128 << n bytes of fill + record
        ld a, (FMTSIZE)
        ld bc, 128
fmt_size:
        or a
        jr z, fmt_data
        sla c
        rl b
        dec a
        jr fmt_size
fmt_data:
        ld a, (FMTFILL)
        push hl
        ld hl, FMTREC
        add a, (hl)
        pop hl
        ld e, a
fmt_data_loop:
        ld (hl), e
        inc hl
        dec bc
        ld a, b
        or c
        jr nz, fmt_data_loop
        ld (hl), 0xF7
        inc hl
        ld bc, 54           ; GAP3
        add hl, bc
        ld a, (FMTREC)
        inc a
        ld (FMTREC), a
        jr fmt_sector
fmt_write:
        pop de
        ld hl, STREAM
        ld bc, 0
        ld a, 0xF0
        out (STATUS), a
ft_loop:
        in a, (STATUS)
        bit 2, a
        jr nz, ft_done
        bit 1, a
        jr z, ft_done
        ld a, (hl)
        out (DATA), a
        inc hl
        inc bc
        jr ft_loop
ft_done:
        call log_status_count
        jp next

emit:
        ld (hl), a
        inc hl
        djnz emit
        ret
