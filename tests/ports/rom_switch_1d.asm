; SPDX-License-Identifier: GPL-3.0-or-later
; ROM switch through port 0x1D, which acts like 0x1C on writes.
switch_port: equ 0x1D
        include "rom_switch_body.inc"
