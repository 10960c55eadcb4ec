; SPDX-License-Identifier: GPL-3.0-or-later
; The Kivrel demonstration disk: a boot program for Kivrel's own ROM that
; shows what the SMC-777 can do. Loaded at 4000 by the ROM's boot loader;
; kivrel-disk writes it with its boot header (demo/README.md).

        include 'machine.inc'
        include 'layout.inc'

        org PROGRAM_START
        jp start

        include 'core.asm'
        include 'menu.asm'
        include 'text.asm'
        include 'graphics.asm'
        include 'sound.asm'
        include 'game.asm'
        include 'disktest.asm'

PROGRAM_END:
        if PROGRAM_END > SQUARES
        error_the_program_runs_into_its_buffers
        endif
