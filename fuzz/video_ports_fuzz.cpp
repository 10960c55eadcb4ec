// Fuzzes the video and system devices with what programs and snapshots can
// hand them: any sequence of port writes and reads, state blocks of any
// content (CRT controller, video, system ports), and the front-end's
// surface in any pixel format, layout, with indicators and the splash,
// with render passes, presents and screenshots in between. Every value
// must stay within its bounds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "foundation/state_stream.h"
#include "frontend/display_surface.h"
#include "frontend/screenshot.h"
#include "machine/machine.h"
#include "support/machine_core_access.h"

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

// The end of a shown frame: blinking, then the picture work, and the
// picture brought onto the surface.
void showFrame(kivrel::MachineCore& m, kivrel::DisplaySurface& display) {
    m.crtc.cursorBlinkStep();
    m.renderer.characterBlinkStep();
    if (m.video.pcgChanged) {
        m.video.pcgChanged = false;
        m.video.propagatePcg();
    }
    if (m.video.renderNeeded) {
        m.video.renderNeeded = false;
        m.renderer.render();
    }
    display.update();
}

class FixedClock final : public kivrel::HostClock {
  public:
    uint32_t secondsNow() override { return 1000; }
    uint32_t tickMilliseconds() override { return 0; }
};

// One machine for all inputs, brought back to its power-on state for each,
// and the front-end's surfaces on it: one per pixel format, with and
// without the splash, each made once (making a surface converts the
// indicator sprites and the splash into its format, which costs more than
// most inputs do). An input chooses the surface it shows the picture on;
// the next input starts again on the 32-bit one without the splash, laid
// out anew when the last input left it otherwise. A surface keeps its
// pixels from input to input: no code depends on their values.
struct Rig {
    static constexpr int kSurfaces = 8; // four formats, without and with the splash

    FixedClock clock;
    kivrel::CountingDisplayHost host;
    kivrel::Machine machine{kivrel::MachineConfig{}, services()};
    kivrel::MachineCore& core = kivrel::MachineCoreAccess::core(machine);
    std::array<std::unique_ptr<kivrel::DisplaySurface>, kSurfaces> surfaces;
    kivrel::DisplaySurface* display = nullptr;
    bool relayout = true; // the default surface is not as an input starts on it

    kivrel::MachineServices services() {
        kivrel::MachineServices s;
        s.clock = &clock;
        return s;
    }

    // The surface for a format (bits 8, 16, 24 or 32), made when first used
    // and again after its splash has been ended.
    kivrel::DisplaySurface& surface(int bits, bool splash) {
        auto& slot = surfaces[static_cast<size_t>((bits / 8 - 1) * 2 + (splash ? 1 : 0))];
        if (!slot || (splash && slot->splashCountdown == 0)) {
            slot = std::make_unique<kivrel::DisplaySurface>(machine, &host, &clock);
            slot->options.dispSplash = splash;
            kivrel::PixelFormat format;
            kivrel::PixelFormat::forDepth(bits, format);
            slot->create(format);
        }
        return *slot;
    }

    // Lays a surface out afresh for the picture as it is, as making it does.
    static void layOut(kivrel::DisplaySurface& d, bool fullScreen, uint8_t dispLed, bool line400) {
        d.fullScreen = fullScreen;
        d.options.dispLed = dispLed;
        d.options.line400 = line400;
        d.surfaceWidth = d.surfaceHeight = 0; // no earlier size to keep
        d.indicatorStates.fill(0);
        d.chooseIndicatorLayout();
        d.layout();
        d.recreateSurface();
    }

    void powerOn() {
        core.crtc.restoreDefaultGeometry();
        machine.powerOn();
        display = &surface(32, false);
        const kivrel::PictureChanges changes = machine.takePictureChanges();
        if (relayout || changes.geometry) layOut(*display, false, 1, false);
        relayout = false;
        display->indicatorStates.fill(0);
    }

    // An input's choice of surface and layout.
    void choose(int bits, uint8_t flags) {
        const bool splash = flags & 0x40;
        display = &surface(bits, splash);
        layOut(*display, flags & 1, static_cast<uint8_t>(flags >> 2), flags & 2);
        if (splash) display->splashCountdown = 3;
        relayout = true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    rig.powerOn();
    kivrel::MachineCore* m = &rig.core;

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
        case 7: showFrame(*m, *rig.display); break;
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
            const int bits = 8 * (1 + (in.byte() & 3));
            rig.choose(bits, in.byte());
            break;
        }
        case 12: {
            const uint8_t which = in.byte();
            rig.display->setIndicator(static_cast<int8_t>(which) % 6, (which >> 4) % 3 - 1);
            break;
        }
        case 13: {
            kivrel::ScreenshotImage image;
            const uint8_t flags = in.byte();
            if (kivrel::captureScreenshot(*rig.display, flags & 1, flags & 2, image))
                kivrel::encodeBitmap(image);
            break;
        }
        case 14:
            if (op & 0x10)
                rig.display->endSplash();
            else
                m->crtc.restoreDefaultGeometry();
            break;
        default: m->resetMachine(); break;
        }
    }
    showFrame(*m, *rig.display);
    return 0;
}
