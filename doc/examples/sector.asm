; SPDX-License-Identifier: GPL-3.0-or-later
; sector.asm: the floppy disk controller driven directly, without the
; ROM's READSEC and WRITESEC. On the boot disk it writes a pattern into
; track 20, sector 5, reads the sector back and compares, then reads it
; once more too slowly, which the controller reports as lost data.
;
;   z80asm -I doc/examples -o sector.bin doc/examples/sector.asm
;   kivrel-disk create sector.1dd
;   kivrel-disk boot sector.1dd sector.bin --title "Sector I/O"
;   kivrel-headless --frames 60 --dump-ram ram.bin sector.1dd
;
; Commands complete at once in Kivrel, but the loops below also wait as
; a real controller needs: for "busy" to end after a seek, and for each
; data request during a transfer.

        include 'smc777.inc'

WRITE_STATUS:   equ 0xF000      ; the results (the test reads them)
READ_STATUS:    equ 0xF001
SAME:           equ 0xF002      ; 1 when the sector came back as written
SLOW_STATUS:    equ 0xF003
SLOW_BYTES:     equ 0xF004      ; 2: bytes the slow read moved
PATTERN:        equ 0xE000      ; 256 bytes written
BUFFER:         equ 0xE100      ; 256 bytes read back
TRACK:          equ 20
SECTOR:         equ 5

        org 0x4000

start:
        out (FDC_DRIVE), a      ; A = the boot drive: 0 A, 1 B
        ld hl, PATTERN          ; the pattern: 0, 3, 6, ...
        xor a
        ld b, 0
make_pattern:
        ld (hl), a
        inc hl
        add a, 3
        djnz make_pattern

        ld a, FDC_RESTORE       ; the head to track 0 ...
        out (FDC_COMMAND), a
        call wait_ready
        ld a, TRACK             ; ... then to track 20: the target goes
        out (FDC_DATA), a       ; into the data register
        ld a, FDC_SEEK
        out (FDC_COMMAND), a
        call wait_ready

        ld a, SECTOR
        out (FDC_SECTOR), a
        ld hl, PATTERN
        ld a, FDC_WRITE
        out (FDC_COMMAND), a
        call write_bytes
        ld (WRITE_STATUS), a

        ld hl, BUFFER
        ld a, FDC_READ
        out (FDC_COMMAND), a
        call read_bytes
        ld (READ_STATUS), a

        ld hl, PATTERN          ; compare
        ld de, BUFFER
        ld b, 0
compare:
        ld a, (de)
        cp (hl)
        jr nz, compared
        inc hl
        inc de
        djnz compare
        ld a, 1
        ld (SAME), a
compared:

        ld hl, BUFFER
        ld a, FDC_READ
        out (FDC_COMMAND), a
        call read_bytes_slowly
        ld (SLOW_STATUS), a
        ld de, BUFFER
        or a
        sbc hl, de
        ld (SLOW_BYTES), hl

        call ROM_CLS
        ld hl, text_results
        call ROM_PUTSTR
        ld a, (WRITE_STATUS)
        call ROM_PUTHEX
        ld a, ' '
        call ROM_PUTCHAR
        ld a, (READ_STATUS)
        call ROM_PUTHEX
        ld a, ' '
        call ROM_PUTCHAR
        ld a, (SLOW_STATUS)
        call ROM_PUTHEX
        ld a, 13
        call ROM_PUTCHAR
        ret

; wait_ready: polls the status until "busy" (bit 0) ends; A = the status.
wait_ready:
        in a, (FDC_COMMAND)
        bit 0, a
        jr nz, wait_ready
        ret

; read_bytes: after a read command, stores each byte the controller
; offers at HL on. A = the final status: 0 done, else its error bits.
; A loop round takes about 80 cycles: well inside the 400 allowed.
read_bytes:
        in a, (FDC_COMMAND)
        bit 2, a                ; lost data: the transfer is over
        ret nz
        bit 1, a                ; data request: a byte waits
        jr nz, rb_byte
        bit 0, a                ; busy without a byte: wait
        jr nz, read_bytes
        ret                     ; the command ended
rb_byte:
        in a, (FDC_DATA)
        ld (hl), a
        inc hl
        jr read_bytes

; write_bytes: after a write command, gives the controller a byte from HL
; on at each data request. A = the final status.
write_bytes:
        in a, (FDC_COMMAND)
        bit 2, a
        ret nz
        bit 1, a
        jr nz, wb_byte
        bit 0, a
        jr nz, write_bytes
        ret
wb_byte:
        ld a, (hl)
        out (FDC_DATA), a
        inc hl
        jr write_bytes

; read_bytes_slowly: read_bytes with about 650 cycles between the bytes:
; more than the 400 the controller waits, so it gives up with lost data.
read_bytes_slowly:
        in a, (FDC_COMMAND)
        bit 2, a
        ret nz
        bit 1, a
        jr nz, rs_byte
        bit 0, a
        jr nz, read_bytes_slowly
        ret
rs_byte:
        in a, (FDC_DATA)
        ld (hl), a
        inc hl
        ld b, 50
rs_delay:
        djnz rs_delay
        jr read_bytes_slowly

text_results:
        db "Write, read and slow read: controller status ", 0
