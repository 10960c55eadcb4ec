graphics_demo:
        ld a, 2
        call enter_screen
        jp stub_wait
stub_wait:
        call wait_frame
        call read_input
        call input_action
        cp ACTION_BACK
        jp z, menu
        jr stub_wait
