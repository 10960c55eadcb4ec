disk_test:
        ld a, 5
        call enter_screen
        jp stub_wait
