// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the video and system devices with what programs and snapshots can
// hand them: any sequence of port writes and reads, state blocks of any
// content (CRT controller, video, system ports), and the front-end's
// surface in any pixel format, layout, with indicators and the splash,
// for a host that draws the picture itself or one that does not, with
// render passes, presents and screenshots in between. Every value
// must stay within its bounds.
//
// The operations that work on the whole picture (a machine reset, a state
// block that redraws everything, a new layout, a shown frame, a
// screenshot) each cost as much as hundreds of port writes: the costliest
// are chosen by a whole byte rather than by its low half, an input runs
// only a few of each and a bounded number of operations in all, so that
// the fuzzer spends its time on new sequences of device traffic rather
// than on drawing the same full pictures again.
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
// picture brought onto the surface. A frame that would repaint the whole
// surface (a new size, new colours or border, everything redrawn) is shown
// only while the input has such repaints left (none given: always); its
// changes otherwise wait for a later frame, as when a host drops one.
void showFrame(kivrel::MachineCore& m, kivrel::DisplaySurface& display,
               int* repaintsLeft = nullptr) {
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
    const kivrel::PictureChanges& changes = m.picture.changes();
    if (repaintsLeft && (changes.whole || changes.geometry || changes.colours || changes.border)) {
        if (*repaintsLeft <= 0) return;
        --*repaintsLeft;
    }
    display.update();
}

class FixedClock final : public kivrel::HostClock {
  public:
    uint32_t secondsNow() override { return 1000; }
    uint32_t tickMilliseconds() override { return 0; }
};

// One machine for all inputs, brought back to its power-on state for each,
// and the front-end's surfaces on it: the one every input starts on (8-bit,
// without the splash: new colours only change its palette, where a
// true-colour surface repaints everything, so that the many inputs that
// change colours do not all pay for that), and one per pixel format, with
// and without the splash, for an input's choice, each made once (making a
// surface converts the indicator sprites and the splash into its format,
// which costs more than most inputs do). No choice lays the starting
// surface out: only a frame that follows a new picture size does, and then
// the next input lays it out anew for the power-on picture. A surface keeps
// its pixels from input to input: no code depends on their values.
struct Rig {
    static constexpr int kSurfaces = 8; // four formats, without and with the splash

    // What a layout decides of a surface's size and place.
    struct Extent {
        int width = 0;
        int height = 0;
        int marginX = 0;
        int marginY = 0;
        bool operator==(const Extent&) const = default;
    };

    FixedClock clock;
    kivrel::CountingDisplayHost host;
    kivrel::Machine machine{kivrel::MachineConfig{}, services()};
    kivrel::MachineCore& core = kivrel::MachineCoreAccess::core(machine);
    std::unique_ptr<kivrel::DisplaySurface> start;
    Extent startExtent; // the starting surface's, laid out for the power-on picture
    std::array<std::unique_ptr<kivrel::DisplaySurface>, kSurfaces> surfaces;
    kivrel::DisplaySurface* display = nullptr;
    // Reused from screenshot to screenshot: its pixels keep their buffer.
    kivrel::ScreenshotImage image;

    kivrel::MachineServices services() {
        kivrel::MachineServices s;
        s.clock = &clock;
        return s;
    }

    std::unique_ptr<kivrel::DisplaySurface> make(int bits, bool splash) {
        auto d = std::make_unique<kivrel::DisplaySurface>(machine, &host, &clock);
        d->options.dispSplash = splash;
        kivrel::PixelFormat format;
        kivrel::PixelFormat::forDepth(bits, format);
        d->create(format);
        return d;
    }

    // The surface for a format (bits 8, 16, 24 or 32), made when first used
    // and again after its splash has been ended.
    kivrel::DisplaySurface& surface(int bits, bool splash) {
        auto& slot = surfaces[static_cast<size_t>((bits / 8 - 1) * 2 + (splash ? 1 : 0))];
        if (!slot || (splash && slot->splashCountdown == 0)) slot = make(bits, splash);
        return *slot;
    }

    static Extent extentOf(const kivrel::DisplaySurface& d) {
        return {d.surfaceWidth, d.surfaceHeight, d.marginX, d.marginY};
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
        // The power-on picture is the one the starting surface is laid out for.
        machine.takePictureChanges();
        if (!start) {
            start = make(8, false);
            layOut(*start, false, 1, false);
            startExtent = extentOf(*start);
        } else if (extentOf(*start) != startExtent) {
            layOut(*start, false, 1, false);
        }
        display = start.get();
        display->indicatorStates.fill(0);
        host.takesPicture = false;
    }

    // An input's choice of surface and layout.
    void choose(int bits, uint8_t flags) {
        const bool splash = flags & 0x40;
        // A host that draws the picture itself: the surface leaves its
        // picture area undrawn until it is read.
        host.takesPicture = flags & 0x80;
        display = &surface(bits, splash);
        layOut(*display, flags & 1, static_cast<uint8_t>(flags >> 2), flags & 2);
        if (splash) display->splashCountdown = 3;
    }
};

// How many operations of each costly kind one input may run; a further one
// is read from the input and passed over.
struct Budget {
    int operations = 128;
    int frames = 32;  // a character blinks in 15, twice that to blink back
    int repaints = 2; // frames that repaint the whole surface
    int redraws = 2;  // state blocks of the video, each redrawing everything
    int layouts = 1;
    int screenshots = 1;
    int resets = 1;

    static bool take(int& left) {
        if (left <= 0) return false;
        --left;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    rig.powerOn();
    kivrel::MachineCore* m = &rig.core;

    Input in(data, size);
    Budget budget;
    while (!in.done() && Budget::take(budget.operations)) {
        const uint8_t op = in.byte();
        // A costly operation (a layout, a screenshot, a machine reset) is
        // chosen by its whole byte; its number with other high bits is a
        // port write, so that few inputs ask for one by chance.
        const uint8_t kind = static_cast<uint8_t>(op & 0x0F);
        const bool costly = kind == 11 || kind == 13 || kind == 15;
        switch (costly && (op & 0xF0) != 0 ? 0 : kind) {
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
        case 7:
            if (Budget::take(budget.frames)) showFrame(*m, *rig.display, &budget.repaints);
            break;
        case 8: {
            kivrel::MemoryStateSource block(in.bytes(in.byte() % 20));
            m->crtc.load(block);
            break;
        }
        case 9: {
            kivrel::MemoryStateSource block(in.bytes(in.byte() % 52));
            if (!Budget::take(budget.redraws)) break;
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
            const uint8_t flags = in.byte();
            if (Budget::take(budget.layouts)) rig.choose(bits, flags);
            break;
        }
        case 12: {
            const uint8_t which = in.byte();
            rig.display->setIndicator(static_cast<int8_t>(which) % 6, (which >> 4) % 3 - 1);
            break;
        }
        case 13: {
            const uint8_t flags = in.byte();
            if (Budget::take(budget.screenshots) &&
                kivrel::captureScreenshot(*rig.display, flags & 1, flags & 2, rig.image))
                kivrel::encodeBitmap(rig.image);
            break;
        }
        case 14:
            if (op & 0x10)
                rig.display->endSplash();
            else
                m->crtc.restoreDefaultGeometry();
            break;
        default:
            if (Budget::take(budget.resets)) m->resetMachine();
            break;
        }
    }
    showFrame(*m, *rig.display);
    return 0;
}
