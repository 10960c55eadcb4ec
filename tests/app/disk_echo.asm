; SPDX-License-Identifier: GPL-3.0-or-later
; A Kivrel boot disk for the desktop program's end-to-end run: the built-in
; ROM loads it from drive A; it clears the screen, prints its title and then
; shows every key typed, through the ROM's call table.
PUTCHAR:        equ 0x0100
PUTSTR:         equ 0x0103
GETKEY:         equ 0x0106
CLS:            equ 0x0118

        org 0x4000
        call CLS
        ld hl, title
        call PUTSTR
echo:
        call GETKEY
        call PUTCHAR
        jr echo

title:
        db "KIVREL BOOT DISK: TYPE BELOW", 13, 13, 0
