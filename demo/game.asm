game_demo:
        ld a, 4
        call enter_screen
        jp stub_wait
load_high_score:
        ret
