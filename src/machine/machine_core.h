// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated SMC-777 inside the machine layer: one object owns every
// device and buffer, wires them together and runs frames. Front-ends never
// see it; they drive the machine through machine.h, which wraps it. Nothing
// here is global; a test can run several machines side by side.
//
// Machine order (reset, state blocks, snapshot layout):
//   1 memory (RAM, CRAM, PCG, GRAM)  104448 bytes
//   2 processor                          30
//   3 system ports and kanji port        16
//   4 CRT controller                     17
//   5 video memory and ports             50
//   6 PSG                                44
//   7 keyboard controller                25
//   8 floppy controller and drives      268
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

#include "debug/processor_view.h"
#include "debug/trace.h"
#include "foundation/clock.h"
#include "foundation/instruction_stepper.h"
#include "foundation/program_random.h"
#include "foundation/state_block.h"
#include "host/host_clock.h"
#include "host/host_input.h"
#include "host/machine_options.h"
#include "host/machine_sinks.h"
#include "input/joystick_ports.h"
#include "input/key_mapper.h"
#include "input/keyboard_controller.h"
#include "input/paste.h"
#include "machine/machine.h"
#include "machine/memory_map.h"
#include "machine/port_bus.h"
#include "ports/kanji_rom.h"
#include "ports/printer.h"
#include "ports/system_ports.h"
#include "sound/beeper.h"
#include "sound/psg.h"
#include "sound/voice_mixer.h"
#include "storage/drive_activity.h"
#include "storage/fdc.h"
#include "video/crtc.h"
#include "video/picture.h"
#include "video/renderer.h"
#include "video/video_memory.h"
#include "z80/z80.h"

namespace kivrel {

class MachineCore;

// The processor's view of the machine: the memory map's pages, the port
// bus, the ROM skip window, the trace hook and the ROM switch's deferred half.
class MachineBus {
  public:
    explicit MachineBus(MachineCore& machine) : machine_(machine) {}
    inline const MemoryPages& memoryPages() const;
    uint8_t portRead(uint16_t port);
    void portWrite(uint16_t port, uint8_t value);
    inline uint16_t jumpTarget(uint16_t pc) const;
    void traceStep();
    void applyChainAction(uint8_t value);
    // A data access while the debug observer watches memory.
    void memoryRead(uint16_t address, uint8_t value);
    void memoryWrite(uint16_t address, uint8_t value);

  private:
    MachineCore& machine_;
};

extern template class Z80<MachineBus>;
extern template class Z80<MachineBus, Z80Model::Exact>;

// Processor speed and the frame timing derived from it; rebuilt at the
// start of every frame, not part of any state block.
struct FrameTiming {
    static constexpr std::array<uint16_t, 3> kFrameLengthTable{16, 17, 17};
    static constexpr uint16_t kTotalLines = 262;
    static constexpr uint16_t kVisibleLines = 200;

    uint8_t cpuSpeed = 4; // 4, 5, 6, 8, 10, 12 MHz or 0 for NoWait
    uint16_t cyclesPerMillisecond = 4028;
    uint32_t frameIndex = 0; // 0-2, the entry of kFrameLengthTable in use
    uint16_t frameMilliseconds = 16;
    uint32_t cyclesPerFrame = 0;
    uint16_t totalLines = kTotalLines;
    uint16_t visibleLines = kVisibleLines;
    uint16_t cyclesPerLine = 0;
    uint16_t cyclesToBlank = 0; // the active (picture) part of a visible line
};

struct FrameCounters {
    uint8_t frameSkipDivisor = 1; // the picture is produced on every Nth frame
    uint8_t frameSkipCounter = 0;
};

class MachineCore final : private InstructionStepper, private DriveActivityListener {
    // First, because the devices below are wired to them.
    MachineServices services_;
    std::unique_ptr<HostClock> ownClock_;
    HostClock* clock_;

  public:
    static constexpr size_t kKeyQueueLimit = 256;
    static constexpr size_t kKeysPerFrame = 64;

    explicit MachineCore(const MachineServices& services = {});
    MachineCore(const MachineCore&) = delete;
    MachineCore& operator=(const MachineCore&) = delete;
    ~MachineCore() override;

    // ---- the ROMs ----
    void loadSystemRom(std::span<const uint8_t> image) { memory.loadSystemRom(image); }
    void loadKanjiRom(std::span<const uint8_t> image) { kanjiRom.load(image); }

    // ---- options ----
    // Takes new options: the frame skip, the processor clock, the sound
    // levels and the mouse mode follow them.
    void setOptions(const MachineOptions& next);

    // ---- reset and state blocks ----
    static constexpr size_t kMemoryBlockSize = 104448;
    // Every block in machine order, as a snapshot holds them.
    static constexpr size_t kStateSize = kMemoryBlockSize + CpuState::kBlockSize +
                                         SystemPortState::kBlockSize + CrtcState::kBlockSize +
                                         VideoState::kBlockSize + PsgState::kBlockSize +
                                         KeyboardState::kBlockSize + FdcState::kBlockSize;
    // Every device's reset in machine order; inserted disks stay inserted.
    void resetMachine();
    bool loadMachine(StateSource& source);
    bool saveMachine(StateSink& sink) const;
    // The Reset command (also after a snapshot that failed to load): the
    // machine reset, the picture back to its reset size and drawn, then the
    // user-reset mark that port 0x1C shows.
    void resetCommand();

    // The processor reset, with R and the program's random generator seeded
    // from the clock's seconds.
    void resetCpu();
    // Maps the ROM (1) or RAM (0) over 0x0000-0x3FFF at once: the memory map
    // follows the system ports' romEnabled, which is the one truth.
    void setRomEnabled(uint8_t enabled);
    bool loadCpu(StateSource& source);
    bool saveCpu(StateSink& sink) const;
    bool loadMemory(StateSource& source);
    bool saveMemory(StateSink& sink) const;

    // ---- frames and speed ----
    // One frame: its start (with the host's input), the lines, the devices'
    // end-of-frame steps and, on frames the frame skip shows, the picture.
    // True when the frame produced a picture.
    bool runFrame();
    void setCpuSpeed(uint8_t choice);
    void updateFrameTiming(uint16_t milliseconds);
    // The cycles counted since the last call; shifts the devices' cycle
    // stamps and restarts cycleCount at 0.
    uint32_t rebaseCycleCount();
    // Draws the whole picture at once (between frames).
    void redrawNow();

    void triggerNmi();
    // Whether the exact processor model runs (options.exactCpu).
    bool exactCpuRunning() const { return exactCpu_ != nullptr; }

    // ---- the host's input ----
    // Key events are queued and taken at the start of the next frames, at
    // most kKeysPerFrame a frame; beyond kKeyQueueLimit the oldest are lost.
    void queueKey(uint8_t key, bool down);
    // Held keys, queued events and the joystick keys are forgotten.
    void releaseKeys();

    // ---- sound ----
    // Creates the generators' buffers and the eight voices; the host's
    // device then pulls the mix from mixer. Fails (everything released
    // again) for a damaged effect.
    SoundStartResult startSound(const DiskSounds& effects);
    // Releases every voice and the generators' buffers.
    void releaseSound();
    // Stops every voice (a menu or dialog is open), or lets them play again.
    void pauseVoices();
    void resumeVoices();
    // The voices resumeVoices restarts, as a mask of 1 << voice: the PSG
    // channels whose attenuation is not 15, and the beeper while it sounds.
    uint8_t voicesToResume() const;

    // ---- lamps ----
    bool driveLamp(int drive) const { return driveLamps_[static_cast<size_t>(drive & 1)]; }

    // ---- port bus ----
    uint8_t portRead(uint16_t port) { return portBus.read(port); }
    void portWrite(uint16_t port, uint8_t value) { portBus.write(port, value); }

    HostClock& clock() { return *clock_; }

    // ---- state ----
    MachineOptions options;
    CycleCounters counters;
    FrameTiming timing;
    FrameCounters frame;
    ProgramRandom random;

    // ---- devices, each given what it needs in its wiring record ----
    MemoryMap memory;
    MachineBus bus{*this};
    // The processor. Its registers in cpu.state are the machine's truth
    // whichever model runs: the exact model (exactCpu_) takes them before
    // each of its slices and steps and gives them back after, so that
    // everything else reads and writes cpu.state alone.
    Z80<MachineBus> cpu{bus, counters};
    SystemPorts systemPorts;
    Picture picture;
    // The video devices work on each other's state.
    VideoMemory video{
        {ColourSwitches{systemPorts.state.displayOff, systemPorts.state.paletteSelect40,
                        systemPorts.state.paletteSelect50},
         crtc, renderer, picture}};
    Crtc crtc{{video, picture}};
    Renderer renderer{{video, crtc, picture}};
    VoiceMixer mixer;
    Paste paste;
    KeyboardController keyboard{{cpu.interruptRequest, paste, options, joysticks}};
    KeyMapper keyMapper{{keyboard, options, joysticks}};
    JoystickPorts joysticks{{keyboard, options, counters, video.modeRegister()}};
    Psg psg{{counters, options, &mixer}};
    Beeper beeper{{counters, psg.state.beepActive, options, &mixer}};
    Fdc fdc{{counters, options, &mixer, this, services_.disks}};
    KanjiRom kanjiRom{{systemPorts.state}};
    Printer printer{{services_.printer}};

  private:
    // The processor and memories as the trace sees them.
    class DebugAccess final : public ProcessorView {
      public:
        explicit DebugAccess(MachineCore& machine) : machine_(machine) {}
        const CpuState& registers() const override { return machine_.runningCpuState(); }
        const ProcessorMemory& memory() const override { return machine_.memory; }
        std::span<const uint8_t> cram() const override;
        std::span<const uint8_t> pcg() const override;
        std::span<const uint8_t> gram() const override;
        void setTracing(bool on) override {
            machine_.cpu.setTracing(on);
            if (machine_.exactCpu_) machine_.exactCpu_->setTracing(on);
        }

      private:
        MachineCore& machine_;
    };
    DebugAccess debugAccess_{*this};

  public:
    Trace trace{{debugAccess_, services_.trace}};
    PortBus portBus{{video, crtc, keyboard, systemPorts, joysticks, printer, fdc, psg, kanjiRom,
                     beeper, *this, options}};

  private:
    void stepThenApply(uint8_t value) override;
    void driveIndicator(int drive, bool on) override;
    // The system ports with the beeper (whose reset is part of theirs) and
    // the ROM mapping that follows them.
    void resetSystemPorts();
    bool loadSystemPorts(StateSource& source);

    // The parts of runFrame.
    // Timing, the beeper's finished block, keyboard repeat, host input.
    void startFrame();
    // The visible lines with their blanking, the other lines, the rest of
    // the frame's cycles, and the frame interrupt; false when the debug
    // observer stopped them (frameCursor_ says where).
    bool runLines();
    // Blinking, the beeper's samples, the disk sound's timer.
    void endFrame();
    // On frames the frame skip shows: changed patterns and the render pass.
    bool showFrame();
    // Runs the processor until lineCycles reaches target; false when the
    // debug observer stopped it first (the next call with the same target
    // goes on where it stopped).
    bool runSlice(uint16_t target) {
        counters.runTarget = target;
        if (KIVREL_LIKELY(!debug_.observer && !frameCursor_.sliceStarted)) {
            if (KIVREL_LIKELY(!exactCpu_))
                cpu.runCycles();
            else
                onExactCpu([](auto& x) { x.runCycles(); });
            return true;
        }
        return runSliceStepped();
    }
    bool runSliceStepped();

    using ExactZ80 = Z80<MachineBus, Z80Model::Exact>;
    // The exact model while the options choose it, else null.
    std::unique_ptr<ExactZ80> exactCpu_;
    // Makes or drops the exact model as the options say; a model taken on
    // starts from the registers as they are.
    void chooseCpuModel();
    // Runs f on the exact model with the registers handed over and back. A
    // request the keyboard raised or took back meanwhile stays as it set it;
    // one the processor accepted is cleared.
    template <class F> void onExactCpu(F f) {
        ExactZ80& x = *exactCpu_;
        x.state = cpu.state;
        const uint8_t request = cpu.interruptRequest;
        x.interruptRequest = request;
        f(x);
        cpu.state = x.state;
        if (x.interruptRequest != request) cpu.interruptRequest = x.interruptRequest;
    }
    // The registers of the model running now (inside an exact slice its own).
    const CpuState& runningCpuState() const { return exactCpu_ ? exactCpu_->state : cpu.state; }

  public:
    // The debug observer and what it watches (machine.h).
    struct DebugHooks {
        DebugObserver* observer = nullptr;
        DebugWatch watch;
        // A watched access asked to stop once the instruction completes.
        bool stopAfterInstruction = false;
    };
    void observe(DebugObserver* observer, DebugWatch watch);
    const DebugHooks& debugHooks() const { return debug_; }
    bool midFrame() const { return frameCursor_.phase != FrameCursor::Phase::Idle; }
    // The machine was reset or loaded: the next frame starts afresh.
    void abandonFrame() { frameCursor_ = {}; }
    void watchedMemoryAccess(uint16_t address, uint8_t value, bool write) {
        if (debug_.observer && debug_.observer->memoryAccess(address, value, write))
            debug_.stopAfterInstruction = true;
    }
    void watchedPortAccess(uint16_t port, uint8_t value, bool write) {
        if (debug_.observer && debug_.observer->portAccess(port, value, write))
            debug_.stopAfterInstruction = true;
    }

  private:
    // Where a frame stopped by the debug observer goes on.
    struct FrameCursor {
        enum class Phase : uint8_t { Idle, Lines, Rest };
        Phase phase = Phase::Idle;
        uint16_t line = 0;
        bool blankPart = false;    // in the blanking part of a visible line
        bool sliceStarted = false; // the slice's interrupt check is done
        bool sliceRanOne = false;  // a slice runs at least one instruction
        uint32_t rest = 0;         // cycles of the frame's rest still to run
        uint16_t restTarget = 0;   // the rest's slice under way (0: none)
    };
    DebugHooks debug_;
    FrameCursor frameCursor_;

    std::deque<HostKeyEvent> keyQueue_;
    std::array<bool, 2> driveLamps_{};
};

inline const MemoryPages& MachineBus::memoryPages() const {
    return machine_.memory.pages();
}

// Control entering 0x3C28-0x3C4F of the system ROM by a jump or return
// resumes at 0x3C50.
inline uint16_t MachineBus::jumpTarget(uint16_t pc) const {
    if (machine_.memory.romMapped() && static_cast<uint16_t>(pc - 0x3C28) <= 0x3C4F - 0x3C28)
        return 0x3C50;
    return pc;
}

} // namespace kivrel
