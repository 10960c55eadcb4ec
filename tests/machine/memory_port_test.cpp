// SPDX-License-Identifier: GPL-3.0-or-later
// Memory map, system ROM image and port routing.
#include <gtest/gtest.h>

#include <vector>

#include "support/test_machine.h"

namespace kivrel {
namespace {

using test::TestMachine;

// With the ROM mapped, a read in the low 16 KiB comes from the ROM image filled with 0xC3. The
// write to 0x1000 still reaches the RAM beneath it, so turning the ROM off with setRomEnabled(0)
// shows the 0x55 written earlier.
TEST(MemoryMap, RomShadowsReadsButNotWrites) {
    TestMachine m;
    std::vector<uint8_t> rom(MemoryMap::kRomSize, 0xC3);
    m.bootRom(rom);
    MemoryMap& mem = m->memory;
    mem.memWrite(0x1000, 0x55);
    EXPECT_EQ(mem.memRead(0x1000), 0xC3);
    m->setRomEnabled(0);
    EXPECT_EQ(mem.memRead(0x1000), 0x55);
}

// Word access is little-endian and wraps from 0xFFFF to 0x0000. A read at 0xFFFF takes 0x78 from
// RAM and 0x12 from the ROM at 0x0000. A read at 0x3FFF takes 0x34 from the last ROM byte and 0x56
// from RAM at 0x4000.
TEST(MemoryMap, WordAccessWrapsAndCrossesTheRomEdge) {
    TestMachine m;
    std::vector<uint8_t> rom(MemoryMap::kRomSize);
    rom[0x0000] = 0x12;
    rom[0x3FFF] = 0x34;
    m.bootRom(rom);
    MemoryMap& mem = m->memory;
    mem.memWrite(0xFFFF, 0x78);
    mem.memWrite(0x4000, 0x56);
    EXPECT_EQ(mem.memRead16(0xFFFF), 0x1278); // high byte from the ROM at 0x0000
    EXPECT_EQ(mem.memRead16(0x3FFF), 0x5634); // low byte ROM, high byte RAM
    // The wrapped write puts 0x34 at RAM 0xFFFF and 0x12 at RAM 0x0000, under the ROM that covers
    // 0x0000 for reads; ram() shows those underlying bytes.
    mem.memWrite16(0xFFFF, 0x1234);
    EXPECT_EQ(mem.ram()[0xFFFF], 0x34);
    EXPECT_EQ(mem.ram()[0x0000], 0x12);
}

// The image as the machine takes it; the files it comes from are the
// front-end's (tests/rom, SystemRomChoice).
TEST(SystemRom, ShortImagesLeaveTheRestZeroAndLongOnesAreCut) {
    // Each byte is bit 7 plus the low seven bits of its index, so no image byte is zero. Byte
    // 0x1FFF is 0x80 | 0x7F = 0xFF, which tells image bytes apart from the zero fill.
    auto image = [](size_t size) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(0x80 | (i & 0x7F));
        return bytes;
    };
    {
        TestMachine m;
        // This stale byte at 0x3000 has to be cleared by the load. That shows a short image
        // zero-fills the rest of the ROM instead of leaving old contents there.
        m->memory.rom()[0x3000] = 0x55;
        m->loadSystemRom(image(8192));
        m->resetMachine();
        EXPECT_EQ(m->memory.memRead(0x1FFF), 0xFF);
        EXPECT_EQ(m->memory.memRead(0x2000), 0x00); // the missing half reads as zeros
        EXPECT_EQ(m->memory.memRead(0x3000), 0x00);
        EXPECT_EQ(m->memory.memRead(0x3FFF), 0x00);
    }
    {
        TestMachine m;
        // The 20000-byte image is cut at the ROM size: index 0x3FFF holds 0x80 | 0x7F = 0xFF, and
        // nothing past it may reach RAM at 0x4000.
        m->loadSystemRom(image(20000));
        EXPECT_EQ(m->memory.rom()[0x3FFF], 0xFF);
        EXPECT_EQ(m->memory.memRead(0x4000), 0x00); // RAM above, untouched by the rest
    }
}

// Each port's high byte becomes the low byte of the address, and its low byte, less the start of
// its range, gives the bits above. For example, 0x3417 reaches PCG 0x734, 0x3492 reaches graphics
// RAM 0x1234, and 0xFFFF reaches 0x7FFF.
TEST(PortBus, VideoRangesTakeTheAddressLowByteFromTheHighByte) {
    TestMachine m;
    m.bootRom({});
    struct Case {
        uint16_t port;
        uint8_t* memory;
        uint16_t address;
    };
    const Case cases[] = {
        {0x3402, m->video.cram(), 0x234},  {0x340A, m->video.cram(), 0xA34},
        {0x3412, m->video.pcg(), 0x234},   {0x3417, m->video.pcg(), 0x734},
        {0x3492, m->video.gram(), 0x1234}, {0xFFFF, m->video.gram(), 0x7FFF},
        {0x0080, m->video.gram(), 0x0000},
    };
    // The value changes with each case, so a write that lands in the wrong memory or at the wrong
    // offset cannot match a byte left by an earlier case.
    uint8_t value = 1;
    for (const auto& c : cases) {
        m->portWrite(c.port, value);
        EXPECT_EQ(c.memory[c.address], value) << std::hex << c.port;
        // Reading back through the same port checks that reads are routed the same way as writes.
        EXPECT_EQ(m->portRead(c.port), value) << std::hex << c.port;
        ++value;
    }
}

TEST(PortBus, FixedReadsAndIgnoredPorts) {
    TestMachine m;
    m.bootRom({});
    // Each pair is a port's low byte and the value a read must return: 0x49 to 0x4B read 0x06, and
    // the rest read zero.
    const std::pair<uint8_t, uint8_t> reads[] = {
        {0x49, 0x06}, {0x4A, 0x06}, {0x4B, 0x06}, {0x38, 0x00}, {0x3B, 0x00},
        {0x40, 0x00}, {0x1E, 0x00}, {0x1F, 0x00}, {0x60, 0x00}, {0x22, 0x00},
    };
    // Three different high bytes show these reads depend on the low byte alone.
    for (auto [port, expected] : reads)
        for (uint16_t high : {0x00, 0x5A, 0xFF})
            EXPECT_EQ(m->portRead(static_cast<uint16_t>(high << 8 | port)), expected) << int(port);

    // The whole machine state is saved before and after the writes of 0xFF, and the bytes are
    // compared. This proves writes to these ports change nothing.
    MemoryStateSink before;
    ASSERT_TRUE(m->saveMachine(before));
    for (uint8_t port : {0x1E, 0x1F, 0x24, 0x38, 0x40, 0x49, 0x60, 0x7D})
        m->portWrite(static_cast<uint16_t>(0x1200 | port), 0xFF);
    MemoryStateSink after;
    ASSERT_TRUE(m->saveMachine(after));
    EXPECT_EQ(before.bytes, after.bytes);
}

TEST(PortBus, SystemPortsRespondThroughTheBus) {
    TestMachine m;
    m.bootRom({});
    // Only bit 0 of port 0x21 is kept, so writing 0xFF reads back 0x01 and sets frameIrqEnable.
    m->portWrite(0x0021, 0xFF);
    EXPECT_EQ(m->portRead(0x0021), 0x01);
    EXPECT_EQ(m->systemPorts.state.frameIrqEnable, 1);
    // Bit 7 of port 0x1C is the user-reset flag: zero after boot and 0x80 after markUserReset,
    // while 0x1D still reads zero.
    EXPECT_EQ(m->portRead(0x001C), 0x00);
    m->systemPorts.markUserReset();
    EXPECT_EQ(m->portRead(0x001C), 0x80);
    EXPECT_EQ(m->portRead(0x001D), 0x00);
}

} // namespace
} // namespace kivrel
