// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine/port_bus.h"

#include "foundation/instruction_stepper.h"
#include "host/machine_options.h"
#include "input/joystick_ports.h"
#include "input/keyboard_controller.h"
#include "ports/kanji_rom.h"
#include "ports/printer.h"
#include "ports/system_ports.h"
#include "sound/beeper.h"
#include "sound/psg.h"
#include "storage/fdc.h"
#include "video/crtc.h"
#include "video/video_memory.h"

namespace kivrel {

namespace {
inline uint16_t videoAddress(uint8_t lo, uint8_t mask, uint8_t hi) {
    return static_cast<uint16_t>(((lo & mask) << 8) | hi);
}
} // namespace

void PortBus::write(uint16_t port, uint8_t value) {
    const uint8_t lo = static_cast<uint8_t>(port);
    const uint8_t hi = static_cast<uint8_t>(port >> 8);
    // The video memories are the most frequent targets: two comparisons first.
    if (lo < 0x10) return w_.video.writeCram(videoAddress(lo, 0x0F, hi), value);
    if (lo < 0x18) return w_.video.writePcg(videoAddress(lo, 0x07, hi), value);
    if (lo >= 0x80) return w_.video.writeGram(videoAddress(lo, 0x7F, hi), value);
    switch (lo) {
    case 0x18: w_.crtc.writeIndex(value); break;
    case 0x19: w_.crtc.writeData(value); break;
    case 0x1A: w_.keyboard.writeData(value); break;
    case 0x1B: w_.keyboard.writeCommand(value); break;
    case 0x1C:
    case 0x1D: writeSystemControl(value); break;
    case 0x20: w_.video.writeMode(value); break;
    case 0x21: w_.systemPorts.writeIrqMask(value); break;
    case 0x22: w_.printer.writePort(value); break;
    case 0x23: w_.video.writeBorder(value); break;
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34: w_.fdc.writePort(lo, value); break;
    case 0x51: writeJoyPort(value); break;
    case 0x52: w_.video.writePalette(port, value); break;
    case 0x53: w_.psg.write(value); break;
    case 0x7E:
    case 0x7F: w_.kanjiRom.writePort(lo, value); break;
    default: break;
    }
}

uint8_t PortBus::read(uint16_t port) {
    const uint8_t lo = static_cast<uint8_t>(port);
    const uint8_t hi = static_cast<uint8_t>(port >> 8);
    if (lo < 0x10) return w_.video.readCram(videoAddress(lo, 0x0F, hi));
    if (lo < 0x18) return w_.video.readPcg(videoAddress(lo, 0x07, hi));
    if (lo >= 0x80) return w_.video.readGram(videoAddress(lo, 0x7F, hi));
    switch (lo) {
    case 0x18: return w_.crtc.readIndex();
    case 0x19: return w_.crtc.readData();
    case 0x1A: return w_.keyboard.readData();
    case 0x1B: return w_.keyboard.readStatus();
    case 0x1C:
    case 0x1D: return w_.systemPorts.readSystemControl(port);
    case 0x20: return w_.video.readMode();
    case 0x21: return w_.systemPorts.readIrqMask();
    case 0x22: return 0x00; // the printer port is output only
    case 0x23: return w_.video.readBorder();
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34: return w_.fdc.readPort(lo);
    case 0x49:
    case 0x4A:
    case 0x4B: return 0x06;
    case 0x51: return w_.systemPorts.withBlankingBit(w_.joysticks.readPort(port));
    case 0x52: return w_.video.readPalette(port);
    case 0x53: return 0x00; // the PSG is write only
    case 0x7E:
    case 0x7F: return w_.kanjiRom.readPort(port);
    default: return 0x00; // 0x38-0x3B and every unassigned port
    }
}

// Ports 0x1C and 0x1D: bits 0-2 choose the function, bit 4 is its value.
void PortBus::writeSystemControl(uint8_t value) {
    const uint8_t v = (value >> 4) & 1;
    switch (value & 0x07) {
    case 0:
        // The instruction after the OUT is still fetched under the old map;
        // the machine then applies the switch to the system ports and the map.
        w_.stepper.stepThenApply(value);
        break;
    case 1:
        w_.systemPorts.state.displayOff = v;
        w_.video.reloadHostColours();
        break;
    case 5:
        if (!w_.options.noBeep && w_.beeper.hasBuffer()) w_.beeper.setLevel(v);
        break;
    default: break;
    }
}

// Port 0x51: function 5 is the mouse strobe, 6 and 7 the colour sources of
// the text (0x50-0x5F) and graphics (0x40-0x4F) slots.
void PortBus::writeJoyPort(uint8_t value) {
    const uint8_t v = (value >> 4) & 1;
    switch (value & 0x07) {
    case 5: w_.joysticks.writeStrobe(v); break;
    case 6:
        if (w_.systemPorts.selectPalette50(v)) {
            w_.video.loadSlots(VideoMemory::kTextSlots, v != 0);
            w_.video.coloursChanged();
        }
        break;
    case 7:
        if (w_.systemPorts.selectPalette40(v)) {
            w_.video.loadSlots(VideoMemory::kGraphicsSlots, v != 0);
            w_.video.coloursChanged();
        }
        break;
    default: break;
    }
}

} // namespace kivrel
