; SPDX-License-Identifier: GPL-3.0-or-later
; Kivrel ROM: the free system ROM of the Kivrel emulator.
;
; 16 KB mapped at 0000-3FFF. It sets the machine up, loads its own font into
; the character pattern memory, shows what it found, boots a Kivrel boot
; disk from drive A and otherwise offers a machine monitor. Programs reach
; its routines through the call table at 0100 (rom/README.md).
;
; Layout:
;   0000        reset: jump to the start-up code
;   0008-0030   restarts: a break into the monitor
;   0038        maskable interrupt (mode 1): through the RAM hook at FC02
;   0040        identification: "KIVREL", version major, minor
;   0066        NMI: returns at once
;   0100        call table
;   0140-37FF   code and texts
;   3800-3FFF   the font (2048 bytes of data; nothing jumps there)

        include 'hardware.inc'
        include 'workarea.inc'

VERSION_MAJOR:  equ 1
VERSION_MINOR:  equ 0

        org 0x0000
        di
        jp reset

        ds 0x0008 - $, 0xFF
        jp rst_break
        ds 0x0010 - $, 0xFF
        jp rst_break
        ds 0x0018 - $, 0xFF
        jp rst_break
        ds 0x0020 - $, 0xFF
        jp rst_break
        ds 0x0028 - $, 0xFF
        jp rst_break
        ds 0x0030 - $, 0xFF
        jp rst_break

        ds 0x0038 - $, 0xFF
        jp INT_HOOK

        ds 0x0040 - $, 0xFF
rom_id:
        db "KIVREL", VERSION_MAJOR, VERSION_MINOR

        ds 0x0066 - $, 0xFF
        retn

        ds 0x0100 - $, 0xFF
; ---------------------------------------------------------------- call table
; Fixed addresses; each entry is a JP. See rom/README.md for the registers.
        jp putchar              ; 0100 print the character in A
        jp putstr               ; 0103 print the string at HL (ends with 0)
        jp getkey               ; 0106 wait for a key: A = its code
        jp scankey              ; 0109 A = a key's code, or 0 and Z when none
        jp read_sectors         ; 010C read B sectors of drive A, track D, sector E to HL
        jp write_sectors        ; 010F write B sectors from HL
        jp beep                 ; 0112 a short beep
        jp locate               ; 0115 cursor to row D, column E
        jp cls                  ; 0118 clear the screen
        jp set_attribute        ; 011B attribute of the characters printed from now on
        jp print_hex8           ; 011E print A as two hexadecimal digits
        jp monitor_entry        ; 0121 enter the monitor (does not return)
        jp wait_frames          ; 0124 wait for B frames (0 = 256)
CALL_TABLE_END:
        ds 0x0140 - $, 0xFF

        include 'startup.asm'
        include 'screen.asm'
        include 'keyboard.asm'
        include 'disk.asm'
        include 'boot.asm'
        include 'monitor.asm'
        include 'commands.asm'
        include 'sound.asm'
        include 'kanji.asm'

CODE_END:
        if CODE_END > 0x3800
        error_the_code_runs_into_the_font
        endif
        ds 0x3800 - $, 0xFF
font:
        include 'font.inc'
