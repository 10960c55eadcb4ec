; SPDX-License-Identifier: GPL-3.0-or-later
; 640 x 200 graphics, mode bit 5 clear.
mode5: equ 0x00
        include "prologue.inc"
        include "graphics640_body.inc"
