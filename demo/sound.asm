; SPDX-License-Identifier: GPL-3.0-or-later
; ----------------------------------------------------------------- sound
; The PSG plays "First Light" (tune.inc) from the frame interrupt: three
; tone voices, each with its own loudness envelope, and drums on the noise
; voice. The screen shows each voice's note and loudness as it plays.
; RETURN or SPACE stops the tune or starts it again, B plays a jingle on
; the beeper (a one-bit output the processor toggles itself), ESC: menu.

        include 'tune.inc'

VOICES:         equ 4
VOICE_SIZE:     equ 8
; A voice's state, at voice_state + 8 * voice:
V_POINTER:      equ 0           ; 2: the next (note, frames)
V_START:        equ 2           ; 2: the voice's first pair
V_FRAMES:       equ 4           ; frames left of the note
V_LEVEL:        equ 5           ; attenuation, 0 loudest - 15 silent
V_COUNT:        equ 6           ; frames to the envelope's next step
V_NOTE:         equ 7           ; the note (or drum) sounding, 0 none
; Envelopes, 4 bytes a voice (drums: a drum): attack level, frames a
; step, levels a step, the level where the decay stops.
E_ATTACK:       equ 0
E_RATE:         equ 1
E_STEP:         equ 2
E_FLOOR:        equ 3

METER_ROW:      equ 6
METER_COLUMN:   equ 30

sound_demo:
        ld a, 3
        call enter_screen
        ld hl, sound_title
        call title_bar
        ld hl, sound_script
        call draw_script
        ld hl, shown_voices
        ld b, VOICES * 2
.sound_demo_unseen:
        ld (hl), 0xFF
        inc hl
        djnz .sound_demo_unseen
        call tune_start
        call frame_clock_restart
.sound_demo_loop:
        call wait_frame
        call show_voices
        call read_input
        call input_action
        cp ACTION_BACK
        jp z, menu
        cp ACTION_SELECT
        jr z, .sound_demo_toggle
        cp 'b'
        jr z, .sound_demo_beeper
        cp 'B'
        jr z, .sound_demo_beeper
        jr .sound_demo_loop
.sound_demo_toggle:
        ld a, (TUNE_PLAYING)
        or a
        jr z, .sound_demo_play
        call tune_stop
        jr .sound_demo_loop
.sound_demo_play:
        call tune_start
        jr .sound_demo_loop
.sound_demo_beeper:
        call tune_stop
        call show_voices
        call beeper_jingle
        call frame_clock_restart
        jr .sound_demo_loop

; tune_start: every voice from its beginning; the interrupt plays it.
tune_start:
        di
        ld hl, voice_starts
        ld ix, voice_state
        ld b, VOICES
.tune_start_voice:
        ld e, (hl)
        inc hl
        ld d, (hl)
        inc hl
        ld (ix+V_POINTER), e
        ld (ix+V_POINTER+1), d
        ld (ix+V_START), e
        ld (ix+V_START+1), d
        ld (ix+V_FRAMES), 1     ; the first tick fetches the first note
        ld (ix+V_LEVEL), 15
        ld (ix+V_COUNT), 1
        ld (ix+V_NOTE), 0
        ld de, VOICE_SIZE
        add ix, de
        djnz .tune_start_voice
        ld hl, 0
        ld (TUNE_FRAME), hl
        ld a, 1
        ld (TUNE_PLAYING), a
        ei
        ret

tune_stop:
        di
        xor a
        ld (TUNE_PLAYING), a
        ld ix, voice_state
        ld b, VOICES
        ld de, VOICE_SIZE
.tune_stop_voice:
        ld (ix+V_LEVEL), 15
        ld (ix+V_NOTE), a
        add ix, de
        djnz .tune_stop_voice
        call psg_silence
        ei
        ret

voice_starts:
        dw tune_melody, tune_harmony, tune_bass, tune_drums

; tune_tick, from the frame interrupt: each voice's note ends, or its
; envelope takes a step.
tune_tick:
        ld hl, (TUNE_FRAME)
        inc hl
        ld de, TUNE_LENGTH
        or a
        sbc hl, de
        add hl, de
        jr c, .tune_tick_frame
        ld hl, 0
.tune_tick_frame:
        ld (TUNE_FRAME), hl
        ld ix, voice_state
        ld iy, envelopes
        ld c, 0                 ; voice
.tune_tick_voice:
        dec (ix+V_FRAMES)
        jr nz, .tune_tick_envelope
        call next_note
        jr .tune_tick_next
.tune_tick_envelope:
        dec (ix+V_COUNT)
        jr nz, .tune_tick_next
        call envelope_step
.tune_tick_next:
        ld de, VOICE_SIZE
        add ix, de
        ld de, 4
        add iy, de
        inc c
        ld a, c
        cp VOICES
        jr nz, .tune_tick_voice
        ret

; next_note: voice C (state IX, envelope IY) takes its next (note, frames).
next_note:
        ld l, (ix+V_POINTER)
        ld h, (ix+V_POINTER+1)
        ld a, (hl)
        cp 0xFF
        jr nz, .next_note_pair
        ld l, (ix+V_START)
        ld h, (ix+V_START+1)
        ld a, (hl)
.next_note_pair:
        inc hl
        ld b, (hl)
        inc hl
        ld (ix+V_POINTER), l
        ld (ix+V_POINTER+1), h
        ld (ix+V_FRAMES), b
        ld (ix+V_NOTE), a
        or a
        jr nz, .next_note_sound
        ld (ix+V_LEVEL), 15     ; a rest
        jp write_level
.next_note_sound:
        ld b, a
        ld a, c
        cp 3
        jr z, .next_note_drum
        ld a, b                 ; the tone's period
        dec a
        add a, a
        ld l, a
        ld h, 0
        ld de, note_periods
        add hl, de
        ld e, (hl)
        inc hl
        ld d, (hl)
        ld a, c
        rrca
        rrca
        rrca
        or 0x80
        ld b, a                 ; 1 c c 0: the period command of voice C
        ld a, e
        and 0x0F
        or b
        out (PSG), a
        ld a, e                 ; bits 4-9 of the period
        srl d
        rra
        srl d
        rra
        srl d
        rra
        srl d
        rra
        and 0x3F
        out (PSG), a
        jr .next_note_attack
.next_note_drum:
        ld a, b                 ; the drum's envelope and noise
        dec a
        ld l, a
        add a, a
        add a, a
        add a, l                ; 5 bytes a drum
        ld l, a
        ld h, 0
        ld de, drums
        add hl, de
        ld a, (hl)
        out (PSG), a
        inc hl
        push hl
        pop iy                  ; the drum's envelope
.next_note_attack:
        ld a, (iy+E_ATTACK)
        ld (ix+V_LEVEL), a
        ld a, (iy+E_RATE)
        ld (ix+V_COUNT), a
        ld a, c                 ; IY back to the voice's envelope
        add a, a
        add a, a
        ld e, a
        ld d, 0
        ld iy, envelopes
        add iy, de
        ld a, c
        cp 3
        jr nz, write_level
        ld a, (ix+V_NOTE)       ; a drum keeps its own envelope there
        dec a
        ld l, a
        add a, a
        add a, a
        add a, l
        inc a
        ld l, a
        ld h, 0
        ld de, drums
        add hl, de
        ld bc, 4
        push iy
        pop de
        ldir                    ; the voice's envelope slot = the drum's
        ld c, 3
        jp write_level

; envelope_step: the level rises (the voice fades) by a step.
envelope_step:
        ld a, (iy+E_RATE)
        ld (ix+V_COUNT), a
        ld a, (ix+V_LEVEL)
        cp (iy+E_FLOOR)
        ret nc
        add a, (iy+E_STEP)
        cp (iy+E_FLOOR)
        jr c, .envelope_step_level
        ld a, (iy+E_FLOOR)
.envelope_step_level:
        ld (ix+V_LEVEL), a
; write_level: voice C's attenuation to the PSG.
write_level:
        ld a, c
        rrca
        rrca
        rrca
        or 0x90
        or (ix+V_LEVEL)
        out (PSG), a
        ret

; Tone voices: melody, harmony, bass; the fourth slot is the drum's.
envelopes:
        db 2, 6, 1, 7
        db 5, 8, 1, 10
        db 3, 2, 1, 12
        db 0, 1, 3, 15
; Drums: the noise command (white noise: bit 2; rate: bits 0-1), then
; attack, frames a step, step, floor.
drums:
        db 0xE6, 0, 1, 3, 15    ; kick: low white noise, short
        db 0xE5, 1, 1, 1, 15    ; snare: middle white noise, longer
        db 0xE4, 6, 1, 4, 15    ; hat: high white noise, very short

; show_voices: each voice's note and loudness, and the bar and beat;
; a line is drawn again only when what it shows has changed.
show_voices:
        ld ix, voice_state
        ld hl, shown_voices
        ld c, 0
.show_voices_voice:
        ld a, (ix+V_NOTE)       ; the note and level shown last time
        cp (hl)
        jr nz, .show_voices_changed
        inc hl
        ld a, (ix+V_LEVEL)
        cp (hl)
        inc hl
        jp z, .show_voices_same
        dec hl
        dec hl
.show_voices_changed:
        ld a, (ix+V_NOTE)
        ld (hl), a
        inc hl
        ld a, (ix+V_LEVEL)
        ld (hl), a
        inc hl
        push hl
        push bc
        ld a, c                 ; row: 6, 8, 10, 12
        add a, a
        add a, METER_ROW
        ld d, a
        ld e, METER_COLUMN - 6
        push de
        ld a, (ix+V_NOTE)
        call note_name
        ld a, YELLOW
        ld (text_attr), a
        pop de
        push de
        call print_at
        pop de
        ld a, (ix+V_LEVEL)      ; loudness: 15 - level, two cells a step
        cpl
        and 15
        add a, a
        ld b, a
        ld e, METER_COLUMN
        push de
        push bc
        or a
        jr z, .show_voices_empty
        ld a, c
        ld hl, meter_colours
        add a, l
        ld l, a
        jr nc, .show_voices_colour
        inc h
.show_voices_colour:
        ld a, (hl)
        ld c, 0x97              ; a full block
        call fill_row
.show_voices_empty:
        pop bc
        pop de
        ld a, 30
        sub b
        jr z, .show_voices_next
        ld c, a
        ld a, b
        add a, METER_COLUMN
        ld e, a
        ld b, c
        ld c, ' '
        ld a, WHITE
        call fill_row
.show_voices_next:
        pop bc
        pop hl
.show_voices_same:
        ld de, VOICE_SIZE
        add ix, de
        inc c
        ld a, c
        cp VOICES
        jr nz, .show_voices_voice
        ; bar and beat: frame / 96 + 1, (frame mod 96) / 24 + 1
        ld hl, (TUNE_FRAME)
        ld de, 4 * Q
        ld b, '1'
.show_voices_bar:
        or a
        sbc hl, de
        jr c, .show_voices_beat
        inc b
        jr .show_voices_bar
.show_voices_beat:
        add hl, de
        ld a, l
        ld c, '1'
.show_voices_count:
        sub Q
        jr c, .show_voices_text
        inc c
        jr .show_voices_count
.show_voices_text:
        ld a, b
        ld (bar_text + 4), a
        ld a, c
        ld (bar_text + 17), a
        ld a, (TUNE_PLAYING)
        or a
        ld hl, bar_text
        jr nz, .show_voices_print
        ld hl, stopped_text
.show_voices_print:
        ld a, WHITE
        ld (text_attr), a
        ld de, 15 * 256 + METER_COLUMN - 6
        jp print_at

bar_text:
        db "bar 1 of 8, beat 1 of 4 ", 0
stopped_text:
        db "stopped                 ", 0
meter_colours:
        db CYAN, GREEN, MAGENTA, RED

; note_name: A = a tone voice's note (or a drum) -> HL = 4 characters.
note_name:
        push bc
        call .note_name_find
        pop bc
        ret
.note_name_find:
        ld hl, drum_names - 5
        ld b, a
        ld a, c
        cp 3
        ld a, b
        jr z, .note_name_drum
        or a
        ld hl, no_note
        ret z
        dec a
        ld c, '3'
.note_name_octave:
        cp 12
        jr c, .note_name_letter
        sub 12
        inc c
        jr .note_name_octave
.note_name_letter:
        add a, a
        ld hl, letters
        add a, l
        ld l, a
        jr nc, .note_name_copy
        inc h
.note_name_copy:
        ld a, (hl)
        ld (note_text), a
        inc hl
        ld a, (hl)
        ld (note_text + 1), a
        ld a, c
        ld (note_text + 2), a
        ld hl, note_text
        ret
.note_name_drum:
        ld de, 5
        inc a
.note_name_skip:
        add hl, de
        dec a
        jr nz, .note_name_skip
        ret

letters:
        db "C C#D D#E F F#G G#A A#B "
note_text:
        db "C 3 ", 0
no_note:
        db "--  ", 0
drum_names:
        db "--  ", 0
        db "kick", 0
        db "snr ", 0
        db "hat ", 0

; ------------------------------------------------------------ beeper
; beeper_jingle: four rising notes, 0.15 s each, by toggling the beeper
; through port 1C (function 5) with the interrupts off; the pitch follows
; the processor clock (these are right at 4 MHz).
beeper_jingle:
        di
        ld hl, jingle
.beeper_jingle_note:
        ld e, (hl)
        inc hl
        ld d, (hl)              ; DE = delay rounds a half period
        inc hl
        ld a, d
        or e
        jr z, .beeper_jingle_done
        ld c, (hl)
        inc hl
        ld b, (hl)              ; BC = half periods
        inc hl
        push hl
.beeper_jingle_half:
        ld a, (beeper_level)
        xor BEEP_HIGH ^ BEEP_LOW
        ld (beeper_level), a
        out (SYSTEM_CONTROL), a
        push de
.beeper_jingle_wait:
        dec de
        ld a, d
        or e
        jr nz, .beeper_jingle_wait
        pop de
        dec bc
        ld a, b
        or c
        jr nz, .beeper_jingle_half
        pop hl
        jr .beeper_jingle_note
.beeper_jingle_done:
        ld a, BEEP_LOW
        ld (beeper_level), a
        out (SYSTEM_CONTROL), a
        ei
        ret

; Half a period at 4 MHz is 4028000 / (2 f) cycles: 86 for the toggle and
; the loops, 26 a wait round. Then the half periods for 0.15 s: 0.3 f.
jingle:
        dw (1924 - 86) / 26, 314        ; C6, 1046.5 Hz
        dw (1527 - 86) / 26, 396        ; E6, 1318.5 Hz
        dw (1284 - 86) / 26, 470        ; G6, 1568.0 Hz
        dw (962 - 86) / 26, 628         ; C7, 2093.0 Hz
        dw 0

beeper_level:   db BEEP_LOW

sound_title:
        db "Sound: the PSG's three tone voices and its noise, and the beeper", 0

sound_script:
        db 2, 2, WHITE
        db 0xF1
        db " ", 1, YELLOW
        db "First Light", 1, CYAN
        db ", a tune written for this disk: eight bars in C major", 0
        db 6, 2, WHITE
        db "voice 1, melody", 0
        db 8, 2, WHITE
        db "voice 2, harmony", 0
        db 10, 2, WHITE
        db "voice 3, bass", 0
        db 12, 2, WHITE
        db "noise, drums", 0
        db 18, 2, WHITE
        db "RETURN", 1, CYAN
        db " or ", 1, WHITE
        db "SPACE", 1, CYAN
        db ": stop the tune, or play it again", 0
        db 19, 2, WHITE
        db "B", 1, CYAN
        db ": a jingle on the beeper, a one-bit output that the processor toggles", 0
        db 20, 2, WHITE
        db "ESC", 1, CYAN
        db ": back to the menu", 0
        db 22, 2, CYAN
        db "The PSG's tone voices divide a 4 MHz clock: 125875 / period Hz; the", 0
        db 23, 2, CYAN
        db "noise voice plays white noise at three rates for the drums.", 0
        db 0xFF

voice_state:    ds VOICES * VOICE_SIZE
shown_voices:   ds VOICES * 2       ; note and level last drawn
