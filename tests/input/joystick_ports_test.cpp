// SPDX-License-Identifier: GPL-3.0-or-later
// Host joysticks and mouse to the joystick ports and the joystick keys.
#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace kivrel {
namespace {

// The host's joysticks and mouse as a front-end reads them; handed to the
// machine before each poll, as a front-end does before each frame.
struct HostDevices {
    std::array<bool, 2> present{true, false};
    std::array<int, 2> buttons{4, 0};
    std::array<JoystickReading, 2> readings{};
    std::array<JoystickPoll, 2> results{JoystickPoll::Ok, JoystickPoll::Ok};
    MouseReading mouse;
    bool mouseReadable = true;

    void handTo(JoystickPorts& ports) {
        for (int j = 0; j < 2; ++j) {
            JoystickInput input;
            input.present = present[j];
            if (input.present) {
                input.poll = results[j];
                input.reading = readings[j];
                input.buttonCount = buttons[j];
            }
            ports.setHostJoystick(j, input);
        }
        ports.setHostMouseAvailable(mouseReadable);
        if (!mouseReadable) return;
        ports.addHostMouse(mouse);
        mouse.dx = mouse.dy = 0; // movement is reported once
    }
};

class JoystickPortsTest : public ::testing::Test {
  protected:
    JoystickPortsTest() {
        m->resetMachine();
        m->options.joyKey1 = 1;
    }
    JoystickReading& stick() { return devices.readings[0]; }
    void poll() {
        devices.handTo(m->joysticks);
        m->joysticks.poll();
    }
    void pollMouse(bool latch) {
        devices.handTo(m->joysticks);
        m->joysticks.pollMouse(latch);
    }
    uint8_t port1() {
        poll();
        return m->joysticks.joyPort1Bits;
    }

    HostDevices devices;
    test::TestMachine m;
};

TEST_F(JoystickPortsTest, AxisThresholds) {
    struct Case {
        uint8_t x, y, bits;
    };
    const Case cases[] = {
        {128, 128, 0x3F}, {31, 128, 0x3B},  {32, 128, 0x3F}, {223, 128, 0x3F}, {224, 128, 0x37},
        {0, 0, 0x3A},     {255, 255, 0x35}, {128, 31, 0x3E}, {128, 224, 0x3D},
    };
    for (const Case& c : cases) {
        stick().x = c.x;
        stick().y = c.y;
        EXPECT_EQ(port1(), c.bits) << int(c.x) << "," << int(c.y);
    }
}

TEST_F(JoystickPortsTest, TriggersAndPortAssignment) {
    m->options.joy[0].button = {2, 7};
    stick().buttons = 0b100;
    EXPECT_EQ(port1(), 0x2F);
    stick().buttons = 0xFF; // button 7 is beyond the four the stick has
    EXPECT_EQ(port1(), 0x2F);
    m->options.joy[0].button = {-1, 3};
    EXPECT_EQ(port1(), 0x1F);

    // Joystick 1 on port 2 instead.
    m->options.joyKey1 = 0;
    m->options.joyKey2 = 1;
    m->joysticks.joyPort1Bits = 0x3F;
    poll();
    EXPECT_EQ(m->joysticks.joyPort1Bits, 0x3F);
    EXPECT_EQ(m->joysticks.joyPort2Bits, 0x1F);
    m->systemPorts.inBlanking = 1;
    EXPECT_EQ(m->portRead(0x0051), 0x1F);
    EXPECT_EQ(m->portRead(0x0151), 0x3F); // nothing on port 1
}

TEST_F(JoystickPortsTest, AbsentSkippedAndUnreadableSticks) {
    m->options.joyKey1 = 2; // joystick 2 is not attached
    stick().x = 0;
    EXPECT_EQ(port1(), 0x3F);

    m->options.joyKey1 = 1;
    EXPECT_EQ(port1(), 0x3B);
    devices.results[0] = JoystickPoll::Skipped; // keeps its value
    stick().x = 128;
    EXPECT_EQ(port1(), 0x3B);
    devices.results[0] = JoystickPoll::ReadFailed; // idles
    stick().x = 0;
    EXPECT_EQ(port1(), 0x3F);
}

TEST_F(JoystickPortsTest, AStickPulledOutWhileHeldRestsAndLetsGoOfItsKeys) {
    m->options.joyKey2 = 1;
    m->options.joy[0].keyLeft = 29; // A
    stick().x = 0;
    stick().buttons = 0b01;
    EXPECT_EQ(port1(), 0x2B);
    EXPECT_EQ(m->joysticks.joyPort2Bits, 0x2B);
    EXPECT_EQ(m->keyboard.heldCount, 1);

    devices.present[0] = false; // the reading stays as it was: the host forgot it
    EXPECT_EQ(port1(), 0x3F);
    EXPECT_EQ(m->joysticks.joyPort2Bits, 0x3F);
    EXPECT_EQ(m->keyboard.heldCount, 0);
    EXPECT_EQ(m->joysticks.keySlots[0][JoystickPorts::kSlotLeft], 0);
}

TEST_F(JoystickPortsTest, DirectionKeys) {
    m->options.joy[0].keyUp = 1;    // UP
    m->options.joy[0].keyDown = 6;  // RETURN
    m->options.joy[0].keyLeft = 55; // no key
    stick().y = 0;
    poll();
    EXPECT_EQ(m->portRead(0x1A), 0x17);
    EXPECT_EQ(m->keyboard.heldCount, 1);
    poll(); // still held: not pressed again
    EXPECT_EQ(m->keyboard.heldCount, 1);
    EXPECT_EQ(m->keyboard.heldKeys[0].hostKey, 0);

    stick().y = 255; // straight to down: up released, down pressed
    poll();
    ASSERT_EQ(m->keyboard.heldCount, 1);
    EXPECT_EQ(m->keyboard.heldKeys[0].code, 0x0D);
    stick().y = 128;
    poll();
    EXPECT_EQ(m->keyboard.heldCount, 0);

    const uint8_t data = m->keyboard.dataByte;
    stick().x = 0; // key number 55 sends nothing
    poll();
    EXPECT_EQ(m->keyboard.heldCount, 0);
    EXPECT_EQ(m->keyboard.dataByte, data);
}

TEST_F(JoystickPortsTest, KeyButtons) {
    m->options.joy[0].keyButton = {0, 1, 9, 3};
    m->options.joy[0].keyCode = {19, 0, 29, 54};
    stick().buttons = 0b1011;
    poll();
    // Button 0 types '0'; button 1 has no key; button 9 is not on the stick;
    // button 3 types 'Z'.
    ASSERT_EQ(m->keyboard.heldCount, 2);
    EXPECT_EQ(m->keyboard.heldKeys[0].code, 0x30);
    EXPECT_EQ(m->keyboard.heldKeys[1].code, 0x5A);
    stick().buttons = 0b0010;
    poll();
    EXPECT_EQ(m->keyboard.heldCount, 0);

    // Not in normal mode: nothing is pressed.
    m->portWrite(0x1B, 0x10);
    stick().buttons = 0b0001;
    poll();
    EXPECT_EQ(m->keyboard.heldCount, 0);
    EXPECT_EQ(m->joysticks.keySlots[0][0], 0);
}

TEST(JoystickKeyNumbers, CodesAndNames) {
    const std::pair<int32_t, uint8_t> codes[] = {
        {0, 0},     {1, 0x17},  {4, 0x1C},  {6, 0x0D},  {8, 0x09},  {9, 0x1D},
        {13, 0x0E}, {14, 0x01}, {18, 0x0B}, {19, 0x30}, {28, 0x39}, {29, 0x41},
        {54, 0x5A}, {55, 0},    {-1, 0},    {1000, 0},
    };
    for (const auto& [number, code] : codes)
        EXPECT_EQ(joykey::code(number), code) << number;
    EXPECT_EQ(joykey::name(0), "DEFAULT");
    EXPECT_EQ(joykey::name(13), "CLR");
    EXPECT_EQ(joykey::name(19), "0");
    EXPECT_EQ(joykey::name(54), "Z");
    EXPECT_EQ(joykey::name(55), "");
}

TEST_F(JoystickPortsTest, MouseLatchAndScale) {
    struct Case {
        int32_t speed;
        bool wide;
        int32_t dx, dy;
        int8_t mouseDX, mouseDY;
    };
    const Case cases[] = {
        {10, false, 45, 0, -2, 0},  {10, true, 45, 0, -4, 0},  {10, true, -45, 45, 4, -2},
        {10, true, 19, 39, -1, -1}, {20, false, 45, 0, -4, 0}, {10, true, 5000, -5000, -127, 127},
        {10, false, 9, 9, 0, 0},
    };
    for (const Case& c : cases) {
        m->options.mouseSpeed = c.speed;
        m->portWrite(0x20, c.wide ? 0x08 : 0x00); // graphics mode register
        devices.mouse = {c.dx, c.dy, false, false};
        pollMouse(true);
        EXPECT_EQ(m->joysticks.mouseDX, c.mouseDX) << c.dx;
        EXPECT_EQ(m->joysticks.mouseDY, c.mouseDY) << c.dy;
    }

    // Without latching the movement adds up; buttons follow at once.
    m->options.mouseSpeed = 10;
    m->portWrite(0x20, 0x08);
    devices.mouse = {30, 0, true, false};
    pollMouse(false);
    EXPECT_EQ(m->joysticks.mouseButtons, 0x20);
    devices.mouse = {30, 0, false, true};
    pollMouse(true);
    EXPECT_EQ(m->joysticks.mouseDX, -6);
    EXPECT_EQ(m->joysticks.mouseButtons, 0x10);

    // An unreadable mouse changes nothing.
    devices.mouseReadable = false;
    pollMouse(true);
    EXPECT_EQ(m->joysticks.mouseDX, -6);
}

TEST_F(JoystickPortsTest, MouseAsJoystick) {
    m->options.joyKey1 = 3;
    m->joysticks.mouseMode = 3;
    m->portWrite(0x20, 0x08);
    struct Case {
        int32_t dx, dy;
        bool button1;
        uint8_t bits;
    };
    const Case cases[] = {
        {0, 0, false, 0x3F},   {100, 0, false, 0x37}, {-100, 0, false, 0x3B},
        {0, 200, false, 0x3D}, {0, -200, true, 0x2E}, {50, 0, false, 0x3F}, // 5 steps: at rest
    };
    for (const Case& c : cases) {
        devices.mouse = {c.dx, c.dy, c.button1, false};
        EXPECT_EQ(port1(), c.bits) << c.dx << "," << c.dy;
    }
}

// Port 0x51 as the program reads it, bit 7 being the blanking bit.
TEST(JoystickPorts, Port51Reads) {
    struct Case {
        uint8_t joyKey1, joyKey2, port1Bits, port2Bits, mouseMode;
        bool port1;
        uint8_t inBlanking;
        uint8_t expected;
    };
    const Case cases[] = {
        {0, 0, 0x00, 0x00, 0, true, 0, 0xBF}, // nothing on port 1: 0x3F AND the key bits
        {0, 0, 0x00, 0x00, 0, true, 1, 0x3F},  {1, 0, 0x2A, 0x00, 0, true, 0, 0xAA},
        {0, 0, 0x00, 0x00, 0, false, 0, 0xFF}, // nothing on port 2: 0x7F
        {0, 0, 0x00, 0x00, 0, false, 1, 0x7F}, {0, 2, 0x00, 0x15, 0, false, 1, 0x15},
        {0, 4, 0x00, 0x15, 0, false, 0, 0xFF}, // mouse assigned but not in use
        {0, 4, 0x00, 0x15, 4, false, 1, 0x30}, // mouse without strobe: buttons only
    };
    for (const auto& c : cases) {
        test::TestMachine m;
        m->options.joyKey1 = c.joyKey1;
        m->options.joyKey2 = c.joyKey2;
        m->joysticks.joyPort1Bits = c.port1Bits;
        m->joysticks.joyPort2Bits = c.port2Bits;
        m->joysticks.mouseMode = c.mouseMode;
        m->systemPorts.inBlanking = c.inBlanking;
        const uint16_t port = c.port1 ? 0x0151 : 0xFE51;
        EXPECT_EQ(m->portRead(port), c.expected)
            << int(c.joyKey1) << " " << int(c.joyKey2) << " " << c.port1;
    }
}

// A mouse on joystick port 2 with latched movement X 0x35, Y -2.
struct Mouse {
    test::TestMachine m;
    Mouse() {
        m->options.joyKey2 = 4;
        m->joysticks.mouseMode = 4;
        m->joysticks.resetMouseProtocol();
        m->joysticks.mouseDX = 0x35;
        m->joysticks.mouseDY = -2;
        m->systemPorts.inBlanking = 1;
    }
    void strobe(uint8_t level) { m->portWrite(0x51, static_cast<uint8_t>(0x05 | (level << 4))); }
    uint8_t read() { return m->portRead(0x0051); }
    void wait(uint32_t cycles) { m->counters.cycleCount += cycles; }
};

TEST(JoystickPorts, MouseNibblesFollowTheStrobeAndItsTiming) {
    Mouse s;
    EXPECT_EQ(s.read(), 0x30); // no strobe: buttons only
    s.strobe(1);
    s.wait(100);
    EXPECT_EQ(s.read(), 0x3E); // soon after a strobe: Y, low nibble at level 1
    s.strobe(0);
    s.wait(211);
    EXPECT_EQ(s.read(), 0x33); // falling edge, long wait: X, high nibble
    s.strobe(1);
    EXPECT_EQ(s.read(), 0x35); // the phase stays X until a falling edge: X low nibble
    s.strobe(0);
    s.wait(210);
    EXPECT_EQ(s.read(), 0x3F);                      // 210 cycles or fewer: Y high nibble
    EXPECT_EQ(s.m->joysticks.mouse.nibblesRead, 0); // all four nibbles sent: cleared
    // Bit 6 is never set; buttons show in bits 4-5.
    s.m->joysticks.mouseButtons = 0x10;
    s.strobe(0); // a low write while low: X
    EXPECT_EQ(s.read() & 0x70, 0x10);
}

TEST(JoystickPorts, MouseTimingSurvivesTheClockRebase) {
    Mouse s;
    s.strobe(1);
    s.strobe(0);
    s.wait(150);
    s.m->rebaseCycleCount();
    EXPECT_EQ(s.m->joysticks.mouse.carriedCycles, 150u);
    EXPECT_EQ(s.m->counters.cycleCount, 0u);
    s.wait(100); // 250 in all: X
    EXPECT_EQ(s.read(), 0x33);
}

} // namespace
} // namespace kivrel
