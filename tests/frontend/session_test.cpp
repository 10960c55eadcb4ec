// SPDX-License-Identifier: GPL-3.0-or-later
// A session runs a frame as every front-end does: the host's keys,
// joysticks and mouse handed to the machine, the frame, the picture onto
// the surface; the frames presented are counted for the title.
#include <gtest/gtest.h>

#include "frontend/host_input_devices.h"
#include "frontend/host_keyboard.h"
#include "frontend/session.h"
#include "host/host_key_codes.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

class OneJoystick final : public HostInputDevices {
  public:
    bool joystickPresent(int j) const override { return j == 0 && present; }
    int joystickButtonCount(int) const override { return 4; }
    std::string joystickName(int) const override { return "Pad"; }
    std::string joystickButtonName(int, int) const override { return {}; }
    JoystickPoll pollJoystick(int, JoystickReading& out) override {
        out = reading;
        return JoystickPoll::Ok;
    }
    bool readMouse(MouseReading& out) override {
        out = mouse;
        mouse.dx = mouse.dy = 0;
        return mouseReadable;
    }
    void setMouseExclusive(bool) override {}
    void acquire() override {}
    void unacquire() override {}

    bool present = true;
    JoystickReading reading;
    MouseReading mouse;
    bool mouseReadable = true;
};

struct SessionRig {
    SessionRig() : session(ProgramFiles::inDirectory(dir.path()), settings, services()) {
        settings.dispSplash = false;
        settings.joyKey1 = 1;
        session.createMachine({0x18, 0xFE}, {}); // JR $
        session.display().create(PixelFormat::bgrx32());
    }
    SessionServices services() {
        SessionServices s;
        s.clock = &clock;
        s.display = &host;
        s.keyboard = &keyboard;
        s.inputs = &inputs;
        return s;
    }
    MachineCore& core() { return MachineCoreAccess::core(session.machine()); }
    uint8_t key(const char* name) { return hostKeyFromName(name).value_or(0); }

    test::TempDir dir;
    test::FixedClock clock;
    CountingDisplayHost host;
    ScriptedHostKeyboard keyboard;
    OneJoystick inputs;
    Settings settings;
    Session session;
};

TEST(Session, HandsTheHostsKeysToTheMachineAndDropsThemWhenTheKeyboardFails) {
    SessionRig rig;
    rig.keyboard.schedule(0, rig.key("X"), true);
    rig.keyboard.failNextFetch = KeyFetchResult::InputLost; // acquired again, fetched again
    rig.session.runFrame();
    EXPECT_EQ(rig.core().keyboard.heldCount, 1);

    rig.core().keyboard.modifiers = keymod::kLeftShift;
    rig.keyboard.failNextFetch = KeyFetchResult::Failed;
    rig.session.runFrame();
    EXPECT_EQ(rig.core().keyboard.heldCount, 0);
    EXPECT_EQ(rig.core().keyboard.modifiers, 0);
}

TEST(Session, HandsTheJoysticksAndTheMouseToTheMachine) {
    SessionRig rig;
    rig.inputs.reading.x = 0;
    rig.session.runFrame();
    EXPECT_EQ(rig.core().joysticks.joyPort1Bits, 0x3B);
    rig.inputs.present = false;
    rig.session.runFrame();
    EXPECT_EQ(rig.core().joysticks.joyPort1Bits, 0x3F);

    // The mouse's movement waits in the machine until the program latches it.
    rig.inputs.mouse = {45, 0, true, false};
    rig.session.runFrame();
    rig.core().joysticks.pollMouse(true);
    EXPECT_EQ(rig.core().joysticks.mouseDX, -2);
    EXPECT_EQ(rig.core().joysticks.mouseButtons, 0x20);
    // A mouse the host does not give (the emulation paused) is not read.
    rig.inputs.mouseReadable = false;
    rig.inputs.mouse = {45, 0, false, false};
    rig.session.runFrame();
    rig.core().joysticks.pollMouse(true);
    EXPECT_EQ(rig.core().joysticks.mouseDX, -2);
    EXPECT_EQ(rig.core().joysticks.mouseButtons, 0x20);
}

TEST(Session, CountsTheFramesItShowedAlsoWhenNothingChanged) {
    SessionRig rig;
    EXPECT_TRUE(rig.session.runFrame());
    EXPECT_FALSE(rig.session.runFrame()); // nothing changed: nothing presented
    rig.core().portWrite(2 << 8, 0x41);
    EXPECT_TRUE(rig.session.runFrame());
    EXPECT_EQ(rig.host.presents, 2u);
    // The title's figure: every frame shown, the still one too.
    EXPECT_EQ(rig.session.takePresentedFrames(), 3);
    EXPECT_EQ(rig.session.takePresentedFrames(), 0);
}

} // namespace
} // namespace kivrel
