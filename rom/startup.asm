; SPDX-License-Identifier: GPL-3.0-or-later
; ------------------------------------------------------------------ start-up
; Reached from 0000 at power-on and reset, and when a program jumps there.
; The machine's reset clears RAM, so a boot mark still in the work area
; means that a boot program jumped back to 0000: the ROM then comes up
; without booting again, which breaks boot loops.
reset:
        di
        ld sp, STACK_TOP
        im 1
        ld hl, (BOOT_MARK)
        ld de, BOOT_MARK_VALUE
        xor a
        sbc hl, de
        jr nz, reset_cold
        inc a
reset_cold:
        push af
        ; Clear the variables and the line buffers.
        ld hl, WORK_START
        ld de, WORK_START + 1
        ld bc, SECTOR_BUF - WORK_START - 1
        ld (hl), 0
        ldir
        pop af
        ld (WARM_START), a
        call quiet_devices
        call setup_video
        call clear_graphics
        call cls
        call start_screen
        ld a, (WARM_START)
        or a
        jr nz, reset_warm
        xor a
        call boot_from
        jp monitor_entry
reset_warm:
        call print_inline
        db "The program restarted the ROM: no automatic boot.", 13, 0
        jp monitor_entry

; The ROM's interrupt handler, reached through the hook: counts frames.
frame_tick:
        push hl
        ld hl, (FRAME_COUNT)
        inc hl
        ld (FRAME_COUNT), hl
        pop hl
        ei
        reti

; Keyboard interrupt off (a pending request dropped, a running paste left
; alone), frame interrupt off, PSG silent, beeper low, and the interrupt
; hook back on the ROM's handler (a program that replaced it may be gone).
quiet_devices:
        ld a, 0xC3              ; JP
        ld (INT_HOOK), a
        ld hl, frame_tick
        ld (INT_HOOK + 1), hl
        ld a, 0x80
        out (KEY_CONTROL), a
        xor a
        out (IRQ_MASK), a
        ld a, BEEP_LOW
        out (SYSTEM_CONTROL), a
psg_silence:
        ld a, 0x9F
        out (PSG), a
        ld a, 0xBF
        out (PSG), a
        ld a, 0xDF
        out (PSG), a
        ld a, 0xFF
        out (PSG), a
        ret

; Display on, default palette on both colour groups, black border, 80-column
; text of 25 rows, hidden cursor, the display start the ROM keeps, the font.
; Leaves the text and graphics as they are.
setup_video:
        ld a, DISPLAY_ON
        out (SYSTEM_CONTROL), a
        ld a, TEXT_PALETTE
        out (JOY_CONTROL), a
        ld a, GRAPHICS_PALETTE
        out (JOY_CONTROL), a
        ld hl, default_palette
        ld d, 0                 ; entry
sv_entry:
        ld e, 0                 ; component: red, green, blue
sv_component:
        ld a, e
        rlca
        rlca
        rlca
        rlca
        or d
        ld b, a
        ld c, PALETTE
        ld a, (hl)
        out (c), a
        inc hl
        inc e
        ld a, e
        cp 3
        jr nz, sv_component
        inc d
        ld a, d
        cp 16
        jr nz, sv_entry
        xor a
        out (BORDER), a
        ld a, MODE_80_COLUMNS
        out (VIDEO_MODE), a
        ld hl, crtc_setup
        ld b, crtc_setup_end - crtc_setup
sv_crtc:
        ld a, (hl)
        out (CRTC_INDEX), a
        inc hl
        ld a, (hl)
        out (CRTC_DATA), a
        inc hl
        djnz sv_crtc
        call hide_cursor
        ld hl, (SCREEN_START)
        call set_display_start
        ; The font into the character patterns.
        ld hl, font
        ld c, PCG_PORT
sv_font_page:
        ld b, 0
sv_font_byte:
        ld a, (hl)
        out (c), a
        inc hl
        inc b
        jr nz, sv_font_byte
        inc c
        ld a, c
        cp PCG_PORT + 8
        jr nz, sv_font_page
        ret

; CRT controller registers, as (register, value) pairs: 80 columns, 25 rows,
; the cursor on raster lines 6-7.
crtc_setup:
        db 1, COLUMNS, 6, ROWS, 11, 7
crtc_setup_end:

; The 16 palette colours as red, green, blue.
default_palette:
        db 0x00, 0x00, 0x00,  0x00, 0x00, 0xF0,  0x00, 0xF0, 0x00,  0x00, 0xF0, 0xF0
        db 0xF0, 0x00, 0x00,  0xF0, 0x00, 0xF0,  0xF0, 0xF0, 0x00,  0xF0, 0xF0, 0xF0
        db 0x10, 0x40, 0x10,  0x10, 0x70, 0x20,  0xD0, 0x50, 0x20,  0xE0, 0x90, 0x20
        db 0x10, 0x50, 0x80,  0x10, 0x90, 0xE0,  0xF0, 0x70, 0x90,  0x80, 0x80, 0x80

; ---------------------------------------------------------- the start screen
start_screen:
        ld a, 0x09              ; blue on white
        ld (TEXT_ATTR), a
        ld d, 0
        call clear_row
        call print_inline
        db " Kivrel ROM ", '0' + VERSION_MAJOR, '.', '0' + VERSION_MINOR
        db "   free system software of the Kivrel emulator", 0
        ld a, PLAIN
        ld (TEXT_ATTR), a
        ld de, 0x0200           ; row 2, column 0
        call locate
        call ram_test
        call print_inline
        db "RAM        ", 0
        ld a, (RAM_UPPER)
        ld hl, RAM_LOWER
        add a, (hl)             ; pages of 256 bytes, up to 256
        ld l, a
        ld a, 0
        adc a, 0
        ld h, a
        srl h
        rr l
        srl h
        rr l                    ; kilobytes
        ld a, l
        call print_dec8
        call print_inline
        db " KB (", 0
        ld a, (RAM_UPPER)
        srl a
        srl a
        call print_dec8
        call print_inline
        db " KB at 4000-FFFF, ", 0
        ld a, (RAM_LOWER)
        srl a
        srl a
        call print_dec8
        call print_inline
        db " KB under the ROM)", 13
        db "Kanji ROM  ", 0
        call kanji_check
        ld hl, text_not_present
        jr z, ss_kanji
        ld hl, text_present
ss_kanji:
        call putstr
        call new_line
        xor a
        call drive_line
        ld a, 1
        call drive_line
        jp new_line

text_present:
        db "present", 0
text_not_present:
        db "not present", 0

; One line about drive A (A = 0) or B (A = 1): whether it holds a disk and
; whether that is write-protected. The restore also moves the head to
; track 0.
drive_line:
        push af
        call print_inline
        db "Drive ", 0
        pop af
        push af
        call print_drive_letter
        call print_inline
        db "    ", 0
        pop af
        call select_and_restore
        bit 7, a
        ld hl, text_no_disk
        jr nz, dl_print
        bit 6, a
        ld hl, text_disk
        jr z, dl_print
        ld hl, text_protected_disk
dl_print:
        call putstr
        jp new_line

text_no_disk:
        db "no disk", 0
text_disk:
        db "disk", 0
text_protected_disk:
        db "write-protected disk", 0

; RAM: one byte in every page of 256 bytes is written with two patterns
; and read back, then given its old value. The RAM under the ROM is tested
; by a copy of ram_probe in RAM, with the ROM switched out meanwhile.
ram_test:
        ld h, 0x40
        ld b, 0xC0
        call ram_probe
        ld (RAM_UPPER), a
        ld hl, ram_low_test
        ld de, SECTOR_BUF
        ld bc, ram_low_test_end - ram_low_test
        ldir
        call SECTOR_BUF
        ld (RAM_LOWER), a
        ret

; Runs from SECTOR_BUF: only relative jumps, no calls into the ROM.
ram_low_test:
        ld a, ROM_OFF
        out (SYSTEM_CONTROL), a
        nop                     ; still under the old mapping
        ld h, 0x00
        ld b, 0x40
        call SECTOR_BUF + ram_probe - ram_low_test
        ld c, a
        ld a, ROM_ON
        out (SYSTEM_CONTROL), a
        nop
        ld a, c
        ret
; In: H the first page, B the number of pages. Out: A the pages that hold
; both patterns.
ram_probe:
        ld l, 0x80
        ld c, 0
rp_page:
        ld e, (hl)
        ld (hl), 0x55
        ld a, (hl)
        cp 0x55
        jr nz, rp_bad
        ld (hl), 0xAA
        ld a, (hl)
        cp 0xAA
        jr nz, rp_bad
        inc c
rp_bad:
        ld (hl), e
        inc h
        djnz rp_page
        ld a, c
        ret
ram_low_test_end:

; NZ when the kanji ROM answers: the glyphs of two codes are not all zero.
kanji_check:
        ld hl, 0x3021
        call kanji_glyph_sum
        ld d, a
        ld hl, 0x2330
        call kanji_glyph_sum
        or d
        ld (KANJI_PRESENT), a
        ret

; A = the OR of the 32 bytes of the glyph of code HL.
kanji_glyph_sum:
        call kanji_select
        ld bc, KANJI_HIGH       ; B = 0: the first byte
        ld e, 0
kgs_byte:
        in a, (c)
        or e
        ld e, a
        inc b
        ld a, b
        cp 32
        jr nz, kgs_byte
        ld a, e
        ret

kanji_select:
        ld a, h
        out (KANJI_HIGH), a
        ld a, l
        out (KANJI_LOW), a
        ret
