// SPDX-License-Identifier: GPL-3.0-or-later
// Where device state blocks are read from and written to: a snapshot file
// or a memory buffer. A block read succeeds when it delivers at least one
// byte, so a file that ends inside a block still loads that block; the
// bytes it lacks keep the values they had before the read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/host_file.h"

namespace kivrel {

class StateSource {
  public:
    virtual ~StateSource() = default;
    // Reads up to count bytes; returns how many arrived (0 at the end or on failure).
    virtual size_t read(uint8_t* data, size_t count) = 0;
};

class StateSink {
  public:
    virtual ~StateSink() = default;
    // Writes count bytes; false when they could not all be written.
    virtual bool write(const uint8_t* data, size_t count) = 0;
};

// Reads a block, looping over short reads; true when at least one byte came.
inline bool readBlock(StateSource& source, std::span<uint8_t> block) {
    size_t total = 0;
    while (total < block.size()) {
        size_t n = source.read(block.data() + total, block.size() - total);
        if (n == 0) break;
        total += n;
    }
    return total > 0;
}

inline bool writeBlock(StateSink& sink, std::span<const uint8_t> block) {
    return sink.write(block.data(), block.size());
}

// A block made of several byte arrays one after the other (the memory
// block), read in place by the same rule: true when at least one byte came;
// the bytes after the end of the data keep their values.
inline bool readBlock(StateSource& source, std::span<const std::span<uint8_t>> parts) {
    bool any = false;
    for (std::span<uint8_t> part : parts) {
        size_t total = 0;
        while (total < part.size()) {
            size_t n = source.read(part.data() + total, part.size() - total);
            if (n == 0) return any;
            total += n;
            any = true;
        }
    }
    return any;
}

inline bool writeBlock(StateSink& sink, std::span<const std::span<const uint8_t>> parts) {
    for (std::span<const uint8_t> part : parts)
        if (!writeBlock(sink, part)) return false;
    return true;
}

class MemoryStateSource final : public StateSource {
  public:
    explicit MemoryStateSource(std::span<const uint8_t> data) : data_(data) {}
    size_t read(uint8_t* out, size_t count) override {
        size_t n = count < data_.size() - pos_ ? count : data_.size() - pos_;
        for (size_t i = 0; i < n; ++i)
            out[i] = data_[pos_ + i];
        pos_ += n;
        return n;
    }

  private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

class MemoryStateSink final : public StateSink {
  public:
    bool write(const uint8_t* data, size_t count) override {
        bytes.insert(bytes.end(), data, data + count);
        return true;
    }
    std::vector<uint8_t> bytes;
};

class FileStateSource final : public StateSource {
  public:
    explicit FileStateSource(HostFile& file) : file_(file) {}
    size_t read(uint8_t* data, size_t count) override { return file_.read(data, count); }

  private:
    HostFile& file_;
};

class FileStateSink final : public StateSink {
  public:
    explicit FileStateSink(HostFile& file) : file_(file) {}
    bool write(const uint8_t* data, size_t count) override {
        return file_.write(data, count) == count;
    }

  private:
    HostFile& file_;
};

} // namespace kivrel
