#include "video/video_memory.h"

#include <algorithm>

namespace kivrel {

VideoMemory::VideoMemory()
    : cram_(std::make_unique<uint8_t[]>(kCramSize)), pcg_(std::make_unique<uint8_t[]>(kPcgSize)),
      gram_(std::make_unique<uint8_t[]>(kGramSize)) {}

void VideoMemory::reset(bool clearMemories) {
    if (clearMemories) {
        std::fill_n(cram_.get(), kCramSize, 0);
        std::fill_n(pcg_.get(), kPcgSize, 0);
        std::fill_n(gram_.get(), kGramSize, 0);
    }
    mode_ = 0;
    border_ = 0;
}

bool VideoMemory::load(StateSource& source) {
    std::array<uint8_t, kBlockSize> block{};
    if (!readBlock(source, block)) return false;
    mode_ = block[0];
    border_ = block[1] & 0x0F;
    return true;
}

bool VideoMemory::save(StateSink& sink) const {
    std::array<uint8_t, kBlockSize> block{};
    block[0] = mode_;
    block[1] = border_;
    return writeBlock(sink, block);
}

} // namespace kivrel
