// Fuzzes the video and system devices with what programs and snapshots can
// hand them: any sequence of port writes and reads, state blocks of any
// content (CRT controller, video, system ports), pixel formats, layouts,
// indicators and the splash, with render passes, presents and screenshots
// in between. Every value must stay within its bounds.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "machine/machine.h"
#include "frontend/screenshot.h"

namespace {

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::span<const uint8_t> bytes(size_t count) {
        const size_t n = count < size_ - pos_ ? count : size_ - pos_;
        std::span<const uint8_t> s(data_ + pos_, n);
        pos_ += n;
        return s;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Steps 14-20 of a frame: blinking, then the picture work of a shown frame.
void showFrame(kivrel::Machine& m) {
    m.crtc.cursorBlinkStep();
    m.renderer.characterBlinkStep();
    if (m.video.paletteChanged) {
        m.video.paletteChanged = false;
        m.display.applyPaletteChange();
    }
    if (m.video.pcgChanged) {
        m.video.pcgChanged = false;
        m.video.propagatePcg();
    }
    if (m.video.renderNeeded) {
        m.video.renderNeeded = false;
        m.renderer.render();
    }
    if (m.video.borderChanged) {
        m.video.borderChanged = false;
        m.display.repaintBorder();
        m.video.presentPending = 2;
    }
    if (m.video.presentPending) m.display.present();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivrel::CountingDisplayHost host;
    kivrel::MachineHost machineHost;
    machineHost.display = &host;
    auto m = std::make_unique<kivrel::Machine>(machineHost);
    m->settings.dispSplash = false;
    m->display.create(kivrel::PixelFormat::bgrx32());
    m->resetMachine();

    Input in(data, size);
    while (!in.done()) {
        const uint8_t op = in.byte();
        switch (op & 0x0F) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: { // port write, the most common
            const uint8_t low = in.byte(), high = in.byte(), value = in.byte();
            m->portWrite(static_cast<uint16_t>((high << 8) | low), value);
            break;
        }
        case 6: {
            const uint8_t low = in.byte(), high = in.byte();
            m->portRead(static_cast<uint16_t>((high << 8) | low));
            break;
        }
        case 7: showFrame(*m); break;
        case 8: {
            kivrel::MemoryStateSource block(in.bytes(in.byte() % 20));
            m->crtc.load(block);
            break;
        }
        case 9: {
            kivrel::MemoryStateSource block(in.bytes(in.byte() % 52));
            m->video.load(block);
            m->video.reloadHostColours();
            m->video.requestFullRedraw(true);
            break;
        }
        case 10: {
            kivrel::MemoryStateSource block(in.bytes(in.byte() % 18));
            m->systemPorts.load(block);
            break;
        }
        case 11: {
            kivrel::PixelFormat format;
            kivrel::PixelFormat::forDepth(8 * (1 + (in.byte() & 3)), format);
            const uint8_t flags = in.byte();
            m->display.fullScreen = flags & 1;
            m->settings.line400 = flags & 2;
            m->settings.dispLed = static_cast<uint8_t>(flags >> 2);
            m->settings.dispSplash = flags & 0x40;
            m->display.create(format);
            break;
        }
        case 12: {
            const uint8_t which = in.byte();
            m->display.setIndicator(static_cast<int8_t>(which) % 6, (which >> 4) % 3 - 1);
            break;
        }
        case 13: {
            kivrel::ScreenshotImage image;
            const uint8_t flags = in.byte();
            if (kivrel::captureScreenshot(m->display, flags & 1, flags & 2, image))
                kivrel::encodeBitmap(image);
            break;
        }
        case 14:
            if (op & 0x10)
                m->display.endSplash();
            else
                m->crtc.restoreDefaultGeometry();
            break;
        default: m->resetMachine(); break;
        }
    }
    showFrame(*m);
    return 0;
}
