sound_demo:
        ld a, 3
        call enter_screen
        jp stub_wait
tune_tick:
        ret
