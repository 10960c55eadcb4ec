; SPDX-License-Identifier: GPL-3.0-or-later
; ------------------------------------------------------------- floppy disks
; Sectors of 256 bytes, 16 to a track, on side 0. Each transfer starts with
; a restore and a seek, so the ROM never trusts a head position that a
; program may have changed. Every wait is bounded: a busy controller is
; given 65536 polls before it is stopped with a force interrupt, and a data
; transfer ends when the controller stops requesting data or reports lost
; data.

; read_sectors / write_sectors: B sectors between memory at HL and drive A
; (0 or 1), from track D, sector E on; after sector 16 comes sector 1 of the
; next track. Out: CF clear on success; CF set on an error with A = the
; controller status. D and E name the sector after the last one moved (on
; an error the failing one), B the sectors not moved, HL the memory after
; the last sector moved. Keeps C.
read_sectors:
        push af
        ld a, FDC_READ
        ld (DISK_COMMAND), a
        ld a, READ_ERRORS
        jr transfer_sectors
write_sectors:
        push af
        ld a, FDC_WRITE
        ld (DISK_COMMAND), a
        ld a, WRITE_ERRORS
transfer_sectors:
        ld (DISK_ERRORS), a
        pop af
        and 1
        ld (DISK_DRIVE), a
        push bc
        call select_and_restore
        pop bc
        bit 7, a
        jr nz, ts_not_ready
        ld a, d
        call fdc_seek
        jr c, ts_not_ready
ts_sector:
        ld a, b
        or a
        ret z                   ; CF clear: done
        call transfer_sector
        ret c
        dec b
        inc e
        ld a, e
        cp 17
        jr c, ts_sector
        ld e, 1
        inc d
        ld a, b
        or a
        ret z
        ld a, d
        call fdc_seek
        jr c, ts_not_ready
        jr ts_sector
; A restore or seek found no disk. Their status bits mean other things than
; those of a transfer (bit 2 is track 0, not lost data), so only "not ready"
; counts as the error.
ts_not_ready:
        push af
        ld a, FDC_NOT_READY
        ld (DISK_ERRORS), a
        pop af
        scf
        ret

; select_and_restore: selects drive A (0 or 1) and moves its head to track
; 0; A = the status (bit 7: no disk, bit 6: write-protected). Keeps DE, HL.
select_and_restore:
        and 1
        out (FDC_DRIVE), a
        ld a, FDC_RESTORE
        out (FDC_COMMAND), a
        jp fdc_wait

; fdc_seek: the head to track A. CF set with A = status when there is no
; disk. Keeps BC, DE, HL.
fdc_seek:
        out (FDC_DATA), a
        ld a, FDC_SEEK
        out (FDC_COMMAND), a
        call fdc_wait
        bit 7, a
        ret z
        scf
        ret

; fdc_wait: polls the status until the controller is not busy; A = status.
; Keeps BC, DE, HL.
fdc_wait:
        push bc
        ld bc, 0
fw_poll:
        in a, (FDC_COMMAND)
        bit 0, a
        jr z, fw_done
        dec bc
        ld a, b
        or c
        jr nz, fw_poll
        ld a, FDC_INTERRUPT
        out (FDC_COMMAND), a
        in a, (FDC_COMMAND)
        or FDC_NOT_READY        ; reported as a drive that is not ready
fw_done:
        pop bc
        ret

; transfer_sector: sector E of the current track between memory at HL and
; the disk, as DISK_COMMAND says. Up to 256 bytes are moved; a longer
; sector's rest is read and dropped, or, when writing, is left to the
; controller's lost-data timeout (an error). HL moves on by 256 in every
; case. CF set with A = status on an error. Keeps BC, DE.
transfer_sector:
        push bc
        push hl
        ld a, e
        out (FDC_SECTOR), a
        ld a, (DISK_COMMAND)
        out (FDC_COMMAND), a
        ld bc, 0                ; C counts the bytes moved, B becomes 1 at 256
        cp FDC_WRITE
        jr z, tx_write
tx_read:
        in a, (FDC_COMMAND)
        bit 2, a                ; lost data: the transfer is over
        jr nz, tx_end
        bit 1, a                ; data request
        jr z, tx_end
        in a, (FDC_DATA)
        inc b
        dec b
        jr nz, tx_read          ; 256 stored: the rest is dropped
        ld (hl), a
        inc hl
        inc c
        jr nz, tx_read
        inc b
        jr tx_read
tx_write:
        in a, (FDC_COMMAND)
        bit 2, a
        jr nz, tx_end
        bit 1, a
        jr z, tx_end
        inc b
        dec b
        jr nz, tx_write         ; 256 written: wait for the controller to give up
        ld a, (hl)
        out (FDC_DATA), a
        inc hl
        inc c
        jr nz, tx_write
        inc b
        jr tx_write
tx_end:
        pop hl
        inc h                   ; the next 256 bytes
        pop bc
        push de
        ld e, a
        ld a, (DISK_ERRORS)
        and e
        ld a, e
        pop de
        ret z                   ; CF clear from the AND
        scf
        ret
