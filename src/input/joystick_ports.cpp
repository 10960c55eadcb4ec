// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/joystick_ports.h"

#include <algorithm>

#include "foundation/clock.h"
#include "host/machine_options.h"
#include "input/keyboard_controller.h"

namespace kivrel {

namespace {
constexpr uint8_t kUp = 0x01, kDown = 0x02, kLeft = 0x04, kRight = 0x08;
constexpr uint8_t kTriggerA = 0x10, kTriggerB = 0x20;
constexpr uint8_t kLow = 32, kHigh = 224;

bool buttonDown(const JoystickReading& r, int32_t button, int count) {
    return button >= 0 && button < count && button < 32 && ((r.buttons >> button) & 1u);
}
} // namespace

void JoystickPorts::setHostJoystick(int joystick, const JoystickInput& input) {
    if (joystick == 0 || joystick == 1) hostJoysticks_[static_cast<size_t>(joystick)] = input;
}

void JoystickPorts::addHostMouse(const MouseReading& reading) {
    MouseReading& p = hostMouse_.pending;
    constexpr int64_t kLimit = 1 << 24;
    p.dx = static_cast<int32_t>(std::clamp<int64_t>(int64_t{p.dx} + reading.dx, -kLimit, kLimit));
    p.dy = static_cast<int32_t>(std::clamp<int64_t>(int64_t{p.dy} + reading.dy, -kLimit, kLimit));
    p.button1 = reading.button1;
    p.button2 = reading.button2;
}

bool JoystickPorts::readHostMouse(MouseReading& out) {
    if (!hostMouse_.available) return false;
    out = hostMouse_.pending;
    hostMouse_.pending.dx = 0;
    hostMouse_.pending.dy = 0;
    return true;
}

void JoystickPorts::updateMouseMode() {
    if (w_.options.joyKey2 == kMouse)
        mouseMode = kMouse;
    else if (w_.options.joyKey1 == kMouseJoystick || w_.options.joyKey2 == kMouseJoystick)
        mouseMode = kMouseJoystick;
    else
        mouseMode = 0;
}

void JoystickPorts::poll() {
    for (int j = 0; j < 2; ++j) {
        if (hostJoysticks_[static_cast<size_t>(j)].present)
            pollJoystick(j);
        else
            idleJoystick(j);
    }
    if (mouseMode == kMouseJoystick) pollMouseAsJoystick();
}

void JoystickPorts::pollJoystick(int joystick) {
    const JoystickInput& input = hostJoysticks_[static_cast<size_t>(joystick)];
    const JoystickPoll result = input.poll;
    if (result == JoystickPoll::Skipped) return;
    JoystickReading r = input.reading;
    // An unreadable state counts as a stick at rest with no button down.
    if (result == JoystickPoll::ReadFailed) r = JoystickReading{};
    const int buttons = input.buttonCount;
    const JoystickKeySettings& keys = w_.options.joy[static_cast<size_t>(joystick)];

    uint8_t b = 0x3F;
    if (r.x < kLow) b &= static_cast<uint8_t>(~kLeft);
    if (r.x >= kHigh) b &= static_cast<uint8_t>(~kRight);
    if (r.y < kLow) b &= static_cast<uint8_t>(~kUp);
    if (r.y >= kHigh) b &= static_cast<uint8_t>(~kDown);

    if (r.x < kLow) {
        releaseSlot(joystick, kSlotRight);
        if (keys.keyLeft != 0) pressSlot(joystick, kSlotLeft, keys.keyLeft);
    } else if (r.x >= kHigh) {
        releaseSlot(joystick, kSlotLeft);
        if (keys.keyRight != 0) pressSlot(joystick, kSlotRight, keys.keyRight);
    } else {
        releaseSlot(joystick, kSlotLeft);
        releaseSlot(joystick, kSlotRight);
    }
    if (r.y < kLow) {
        releaseSlot(joystick, kSlotDown);
        if (keys.keyUp != 0) pressSlot(joystick, kSlotUp, keys.keyUp);
    } else if (r.y >= kHigh) {
        releaseSlot(joystick, kSlotUp);
        if (keys.keyDown != 0) pressSlot(joystick, kSlotDown, keys.keyDown);
    } else {
        releaseSlot(joystick, kSlotUp);
        releaseSlot(joystick, kSlotDown);
    }

    if (buttonDown(r, keys.button[0], buttons)) b &= static_cast<uint8_t>(~kTriggerA);
    if (buttonDown(r, keys.button[1], buttons)) b &= static_cast<uint8_t>(~kTriggerB);

    for (int k = 0; k < 4; ++k) {
        const int32_t button = keys.keyButton[static_cast<size_t>(k)];
        const int32_t number = keys.keyCode[static_cast<size_t>(k)];
        if (button < 0 || button >= buttons || number == 0) continue;
        if (buttonDown(r, button, buttons))
            pressSlot(joystick, k, number);
        else
            releaseSlot(joystick, k);
    }

    if (w_.options.joyKey1 == joystick + 1) joyPort1Bits = b;
    if (w_.options.joyKey2 == joystick + 1) joyPort2Bits = b;
}

void JoystickPorts::idleJoystick(int joystick) {
    // A joystick pulled out lets go of its keys, and its port rests.
    for (int slot = 0; slot < kSlots; ++slot)
        releaseSlot(joystick, slot);
    if (w_.options.joyKey1 == joystick + 1) joyPort1Bits = 0x3F;
    if (w_.options.joyKey2 == joystick + 1) joyPort2Bits = 0x3F;
}

void JoystickPorts::pressSlot(int joystick, int slot, int32_t keyNumber) {
    uint8_t& held = keySlots[static_cast<size_t>(joystick)][static_cast<size_t>(slot)];
    if (!w_.keyboard.normalMode() || held != 0) return;
    const uint8_t code = joykey::code(keyNumber);
    if (code == 0) return; // a number that names no key sends nothing
    held = code;
    w_.keyboard.keyDown(code, 0);
}

void JoystickPorts::releaseSlot(int joystick, int slot) {
    uint8_t& held = keySlots[static_cast<size_t>(joystick)][static_cast<size_t>(slot)];
    if (held == 0) return;
    const uint8_t code = held;
    held = 0;
    w_.keyboard.keyUpByCode(code);
}

void JoystickPorts::pollMouse(bool latch) {
    MouseReading m;
    if (!readHostMouse(m)) return;
    // Sums are kept well inside 32 bits however long the program leaves
    // the movement unlatched.
    constexpr int64_t kSumLimit = 1 << 24;
    mouseSumX =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{mouseSumX} + m.dx, -kSumLimit, kSumLimit));
    mouseSumY =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{mouseSumY} + m.dy, -kSumLimit, kSumLimit));
    if (latch) {
        // MouseSpeed is a factor in tenths; a host count of 10 (640 x 200
        // graphics) or 20 (320 x 200, and vertically) makes one machine step.
        const int64_t speed = w_.options.mouseSpeed;
        const bool wide = (w_.videoMode & 0x08) != 0;
        const int64_t x = int64_t{mouseSumX} * speed / (wide ? 100 : 200);
        const int64_t y = int64_t{mouseSumY} * speed / 200;
        mouseDX = static_cast<int8_t>(-std::clamp<int64_t>(x, -127, 127));
        mouseDY = static_cast<int8_t>(-std::clamp<int64_t>(y, -127, 127));
        mouseSumX = 0;
        mouseSumY = 0;
    }
    mouseButtons = static_cast<uint8_t>((m.button1 ? 0 : 0x10) | (m.button2 ? 0 : 0x20));
}

void JoystickPorts::pollMouseAsJoystick() {
    pollMouse(true);
    uint8_t b = 0x0F;
    if (mouseDX > 5) b &= static_cast<uint8_t>(~kLeft);
    if (mouseDX < -5) b &= static_cast<uint8_t>(~kRight);
    if (mouseDY > 5) b &= static_cast<uint8_t>(~kUp);
    if (mouseDY < -5) b &= static_cast<uint8_t>(~kDown);
    b |= mouseButtons;
    if (w_.options.joyKey1 == kMouseJoystick) joyPort1Bits = b;
    if (w_.options.joyKey2 == kMouseJoystick) joyPort2Bits = b;
}

uint8_t JoystickPorts::readPort(uint16_t port) {
    if (port & 0x0100) {
        const uint8_t value = w_.options.joyKey1 != 0 ? joyPort1Bits : 0x3F;
        return value & w_.keyboard.keyJoyBits();
    }
    if (w_.options.joyKey2 == kMouse) return mouseRead();
    if (w_.options.joyKey2 != 0) return joyPort2Bits;
    return 0x7F;
}

void JoystickPorts::resetMouseProtocol() {
    mouseButtons = 0x30;
    mouseDX = 0;
    mouseDY = 0;
    mouse.strobeLevel = 0;
    mouse.nibblePhase = 0;
    mouse.nibblesRead = 0;
    mouse.strobeStamp = 0;
    mouse.carriedCycles = 0;
}

void JoystickPorts::rebaseMouseClock() {
    mouse.carriedCycles = w_.counters.cycleCount - mouse.strobeStamp;
}

void JoystickPorts::writeStrobe(uint8_t level) {
    if (mouseMode != kMouse) return;
    if (mouse.strobePending == 0 && mouse.nibblesRead == 0) pollMouse(true);
    if (level == 1) {
        mouse.strobeLevel = 1;
    } else if (mouse.strobeLevel == 1) {
        mouse.strobeLevel = 0;
        mouse.nibblePhase = 0;
    } else {
        mouse.nibblePhase = 1;
    }
    mouse.strobeStamp = w_.counters.cycleCount;
    mouse.carriedCycles = 0;
    mouse.strobePending = 1;
}

uint8_t JoystickPorts::mouseRead() {
    if (mouseMode != kMouse) return 0x7F;
    uint8_t nibble = 0;
    if (mouse.strobePending == 1) {
        mouse.strobePending = 0;
        if (mouse.nibblePhase == 0) {
            uint32_t elapsed = mouse.carriedCycles != 0
                                   ? mouse.carriedCycles + w_.counters.cycleCount
                                   : w_.counters.cycleCount - mouse.strobeStamp;
            mouse.nibblePhase = elapsed > 210 ? 1 : 2;
        }
        const uint8_t movement = static_cast<uint8_t>(mouse.nibblePhase == 1 ? mouseDX : mouseDY);
        const bool isX = mouse.nibblePhase == 1;
        if (mouse.strobeLevel == 0) {
            nibble = (movement >> 4) & 0x0F;
            mouse.nibblesRead |= isX ? 0x02 : 0x08;
        } else {
            nibble = movement & 0x0F;
            mouse.nibblesRead |= isX ? 0x01 : 0x04;
        }
    } else {
        pollMouse(false);
    }
    uint8_t value = static_cast<uint8_t>((nibble | mouseButtons) & ~0x40);
    if (mouse.nibblesRead == 0x0F) mouse.nibblesRead = 0;
    return value;
}

} // namespace kivrel
