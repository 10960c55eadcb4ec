; SPDX-License-Identifier: GPL-3.0-or-later
; 40-column text, page 1 shown.
page: equ 0x40
        include "prologue.inc"
        include "text40_body.inc"
