; SPDX-License-Identifier: GPL-3.0-or-later
; ROM switch through port 0x1C.
switch_port: equ 0x1C
        include "rom_switch_body.inc"
