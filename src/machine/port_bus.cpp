// The I/O port bus. Only the low byte of the port address chooses the
// device; the high byte (B, or A for the immediate forms) is passed on and
// carries the low byte of the video memory address, so that programs reach
// up to 32 KB of video memory through port numbers.
//
// Ports nobody owns read 0x00 and ignore writes, except 0x38-0x3B (read
// 0x00) and 0x49-0x4B (read 0x06), which read fixed values on the real
// machine.
#include "machine/machine.h"

namespace kivrel {

namespace {
inline uint16_t videoAddress(uint8_t lo, uint8_t mask, uint8_t hi) {
    return static_cast<uint16_t>(((lo & mask) << 8) | hi);
}
} // namespace

void Machine::portWrite(uint16_t port, uint8_t value) {
    const uint8_t lo = static_cast<uint8_t>(port);
    const uint8_t hi = static_cast<uint8_t>(port >> 8);
    // The video memories are the most frequent targets: two comparisons first.
    if (lo < 0x10) return video.writeCram(videoAddress(lo, 0x0F, hi), value);
    if (lo < 0x18) return video.writePcg(videoAddress(lo, 0x07, hi), value);
    if (lo >= 0x80) return video.writeGram(videoAddress(lo, 0x7F, hi), value);
    switch (lo) {
    case 0x18: crtc.writeIndex(value); break;
    case 0x19: crtc.writeData(value); break;
    case 0x1A: keyboard.writeData(value); break;
    case 0x1B: keyboard.writeCommand(value); break;
    case 0x1C:
    case 0x1D: systemPorts.writeSystemControl(value); break;
    case 0x20: video.writeMode(value); break;
    case 0x21: systemPorts.writeIrqMask(value); break;
    case 0x22: printer.writePort(value); break;
    case 0x23: video.writeBorder(value); break;
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: fdc.writePort(lo, value); break;
    case 0x51: systemPorts.writeJoyPort(value); break;
    case 0x52: video.writePalette(port, value); break;
    case 0x53: psg.write(value); break;
    case 0x7E:
    case 0x7F: kanjiRom.writePort(lo, value); break;
    default: break;
    }
}

uint8_t Machine::portRead(uint16_t port) {
    const uint8_t lo = static_cast<uint8_t>(port);
    const uint8_t hi = static_cast<uint8_t>(port >> 8);
    if (lo < 0x10) return video.readCram(videoAddress(lo, 0x0F, hi));
    if (lo < 0x18) return video.readPcg(videoAddress(lo, 0x07, hi));
    if (lo >= 0x80) return video.readGram(videoAddress(lo, 0x7F, hi));
    switch (lo) {
    case 0x18: return crtc.readIndex();
    case 0x19: return crtc.readData();
    case 0x1A: return keyboard.readData();
    case 0x1B: return keyboard.readStatus();
    case 0x1C:
    case 0x1D: return systemPorts.readSystemControl(port);
    case 0x20: return video.readMode();
    case 0x21: return systemPorts.readIrqMask();
    case 0x22: return 0x00; // the printer port is output only
    case 0x23: return video.readBorder();
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: return fdc.readPort(lo);
    case 0x49: case 0x4A: case 0x4B: return 0x06;
    case 0x51: return systemPorts.readJoyPort(port);
    case 0x52: return video.readPalette(port);
    case 0x53: return 0x00; // the PSG is write only
    case 0x7E:
    case 0x7F: return kanjiRom.readPort(port);
    default: return 0x00; // 0x38-0x3B and every unassigned port
    }
}

} // namespace kivrel
