#include "ports/system_ports.h"

#include "foundation/settings.h"
#include "foundation/bytes.h"
#include "foundation/instruction_stepper.h"
#include "machine/memory_map.h"
#include "input/joystick_ports.h"
#include "input/keyboard_controller.h"
#include "sound/beeper.h"
#include "video/video_memory.h"

namespace kivrel {

void SystemPortState::save(std::span<uint8_t, kBlockSize> out) const {
    ByteWriter w(out);
    w.u32(kanjiOffset);
    w.u16(kanjiCode);
    w.u8(userReset);
    w.u8(romEnabled);
    w.u8(displayOff);
    w.u8(paletteSelect50);
    w.u8(paletteSelect40);
    w.u8(frameIrqEnable);
    w.u8(kanjiState);
    w.bytes(reserved);
}

void SystemPortState::load(std::span<const uint8_t, kBlockSize> in) {
    ByteReader r(in);
    kanjiOffset = r.u32();
    kanjiCode = r.u16();
    userReset = r.u8();
    romEnabled = r.u8();
    displayOff = r.u8();
    paletteSelect50 = r.u8();
    paletteSelect40 = r.u8();
    frameIrqEnable = r.u8();
    kanjiState = r.u8();
    r.bytes(reserved);
}

void SystemPorts::reset() {
    state = SystemPortState{};
    state.romEnabled = 1;
    state.paletteSelect50 = 1;
    state.paletteSelect40 = 1;
    state.userReset = 0;
    inBlanking = 0;
    w_.memory.mapRom(true);
    w_.beeper.reset();
}

bool SystemPorts::load(StateSource& source) {
    reset();
    std::array<uint8_t, SystemPortState::kBlockSize> block{};
    state.save(block); // bytes the file lacks keep their reset values
    bool ok = readBlock(source, block);
    state.load(block);
    w_.memory.mapRom(state.romEnabled != 0);
    return ok;
}

bool SystemPorts::save(StateSink& sink) const {
    std::array<uint8_t, SystemPortState::kBlockSize> block{};
    state.save(block);
    return writeBlock(sink, block);
}

void SystemPorts::setRomEnabled(uint8_t enabled) {
    state.romEnabled = enabled;
    w_.memory.mapRom(enabled != 0);
}

void SystemPorts::applyRomSwitch(uint8_t value) { setRomEnabled((value & 0x10) ? 0 : 1); }

void SystemPorts::writeSystemControl(uint8_t value) {
    const uint8_t v = (value >> 4) & 1;
    switch (value & 0x07) {
    case 0:
        // The instruction after the OUT is still fetched under the old map.
        w_.stepper.stepThenApply(value);
        break;
    case 1:
        state.displayOff = v;
        w_.video.reloadHostColours();
        break;
    case 5:
        if (!w_.settings.noBeep && w_.beeper.hasBuffer()) w_.beeper.setLevel(v);
        break;
    default: break;
    }
}

uint8_t SystemPorts::readSystemControl(uint16_t port) const {
    if ((port & 0xFF) == 0x1C) return state.userReset ? 0x80 : 0x00;
    return 0x00;
}

void SystemPorts::writeJoyPort(uint8_t value) {
    const uint8_t v = (value >> 4) & 1;
    switch (value & 0x07) {
    case 5:
        if (w_.joysticks.mouseMode == 4) mouseStrobe(v);
        break;
    case 6:
        if (v != state.paletteSelect50) {
            state.paletteSelect50 = v;
            w_.video.loadSlots(0x50, v != 0);
            w_.video.paletteChanged = true;
        }
        break;
    case 7:
        if (v != state.paletteSelect40) {
            state.paletteSelect40 = v;
            w_.video.loadSlots(0x40, v != 0);
            w_.video.paletteChanged = true;
        }
        break;
    default: break;
    }
}

uint8_t SystemPorts::readJoyPort(uint16_t port) {
    uint8_t value;
    if (port & 0x0100) {
        value = w_.settings.joyKey1 != 0 ? w_.joysticks.joyPort1Bits : 0x3F;
        value &= w_.keyboard.keyJoyBits();
    } else if (w_.settings.joyKey2 == 4) {
        value = mouseRead();
    } else if (w_.settings.joyKey2 != 0) {
        value = w_.joysticks.joyPort2Bits;
    } else {
        value = 0x7F;
    }
    return inBlanking ? static_cast<uint8_t>(value & 0x7F) : static_cast<uint8_t>(value | 0x80);
}

void SystemPorts::resetMouseProtocol() {
    w_.joysticks.mouseButtons = 0x30;
    w_.joysticks.mouseDX = 0;
    w_.joysticks.mouseDY = 0;
    mouse.strobeLevel = 0;
    mouse.nibblePhase = 0;
    mouse.nibblesRead = 0;
    mouse.strobeStamp = 0;
    mouse.carriedCycles = 0;
}

void SystemPorts::mouseStrobe(uint8_t v) {
    if (mouse.strobePending == 0 && mouse.nibblesRead == 0) w_.joysticks.pollMouse(true);
    if (v == 1) {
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

uint8_t SystemPorts::mouseRead() {
    if (w_.joysticks.mouseMode != 4) return 0x7F;
    uint8_t nibble = 0;
    if (mouse.strobePending == 1) {
        mouse.strobePending = 0;
        if (mouse.nibblePhase == 0) {
            uint32_t elapsed = mouse.carriedCycles != 0
                                   ? mouse.carriedCycles + w_.counters.cycleCount
                                   : w_.counters.cycleCount - mouse.strobeStamp;
            mouse.nibblePhase = elapsed > 210 ? 1 : 2;
        }
        const uint8_t movement = static_cast<uint8_t>(
            mouse.nibblePhase == 1 ? w_.joysticks.mouseDX : w_.joysticks.mouseDY);
        const bool isX = mouse.nibblePhase == 1;
        if (mouse.strobeLevel == 0) {
            nibble = (movement >> 4) & 0x0F;
            mouse.nibblesRead |= isX ? 0x02 : 0x08;
        } else {
            nibble = movement & 0x0F;
            mouse.nibblesRead |= isX ? 0x01 : 0x04;
        }
    } else {
        w_.joysticks.pollMouse(false);
    }
    uint8_t value = static_cast<uint8_t>((nibble | w_.joysticks.mouseButtons) & ~0x40);
    if (mouse.nibblesRead == 0x0F) mouse.nibblesRead = 0;
    return value;
}

} // namespace kivrel
