; SPDX-License-Identifier: GPL-3.0-or-later
; 40-column text, page 0 shown.
page: equ 0x00
        include "prologue.inc"
        include "text40_body.inc"
