// SPDX-License-Identifier: GPL-3.0-or-later
// The processor's 64 KB address space: 64 KB of RAM with the 16 KB system
// ROM mapped for reading over 0x0000-0x3FFF while romEnabled is set. Writes
// always go to RAM, also under the ROM. There are no wait states.
//
// The video memories are not in this address space (programs reach them
// through ports) but travel with the memory device's state block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "debug/processor_view.h"
#include "z80/z80.h"

namespace kivrel {

// The debugging aids see the map through ProcessorMemory.
class MemoryMap final : public ProcessorMemory {
  public:
    static constexpr size_t kRamSize = ProcessorMemory::kRamSize;
    static constexpr size_t kRomSize = 16384;

    MemoryMap();
    MemoryMap(const MemoryMap&) = delete;
    MemoryMap& operator=(const MemoryMap&) = delete;

    uint8_t memRead(uint16_t address) const { return pages_.read[address >> 14][address & 0x3FFF]; }
    void memWrite(uint16_t address, uint8_t value) { ram_[address] = value; }
    uint16_t memRead16(uint16_t address) const {
        return static_cast<uint16_t>(memRead(address) |
                                     (memRead(static_cast<uint16_t>(address + 1)) << 8));
    }
    void memWrite16(uint16_t address, uint16_t value) {
        memWrite(address, static_cast<uint8_t>(value));
        memWrite(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
    }

    // Follows the system ports' romEnabled flag, which is the one truth.
    void mapRom(bool enabled);
    bool romMapped() const { return pages_.read[0] == rom_.get(); }
    const MemoryPages& pages() const { return pages_; }

    uint8_t read(uint16_t address) const override { return memRead(address); }
    uint8_t* ram() override { return ram_.get(); }
    const uint8_t* ram() const override { return ram_.get(); }
    uint8_t* rom() { return rom_.get(); }
    const uint8_t* rom() const { return rom_.get(); }

    // Memory reset: RAM cleared, ROM untouched.
    void reset();

    // Fills the ROM from an image: a short one leaves the rest zero, of a
    // long one the first 16384 bytes are used.
    void loadSystemRom(std::span<const uint8_t> image);

  private:
    std::unique_ptr<uint8_t[]> ram_;
    std::unique_ptr<uint8_t[]> rom_;
    MemoryPages pages_{};
};

} // namespace kivrel
