#include "ports/system_ports.h"

#include "foundation/bytes.h"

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
    inBlanking = 0;
}

bool SystemPorts::load(StateSource& source) {
    reset();
    std::array<uint8_t, SystemPortState::kBlockSize> block{};
    state.save(block); // bytes the file lacks keep their reset values
    bool ok = readBlock(source, block);
    state.load(block);
    return ok;
}

bool SystemPorts::save(StateSink& sink) const {
    std::array<uint8_t, SystemPortState::kBlockSize> block{};
    state.save(block);
    return writeBlock(sink, block);
}

uint8_t SystemPorts::readSystemControl(uint16_t port) const {
    if ((port & 0xFF) == 0x1C) return state.userReset ? 0x80 : 0x00;
    return 0x00;
}

} // namespace kivrel
