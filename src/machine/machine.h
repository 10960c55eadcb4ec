// The emulated SMC-777: one object owns every device and buffer, wires
// them together and runs frames. Nothing here is global; a test can run
// several machines side by side.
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
#include <memory>
#include <string>
#include <vector>

#include "debug/data_output.h"
#include "debug/memory_view.h"
#include "debug/processor_view.h"
#include "debug/trace.h"
#include "foundation/clock.h"
#include "foundation/instruction_stepper.h"
#include "foundation/program_random.h"
#include "foundation/settings.h"
#include "foundation/state_block.h"
#include "host/clipboard.h"
#include "host/disk_file_dialog.h"
#include "host/display_host.h"
#include "host/host_input_devices.h"
#include "host/host_keyboard.h"
#include "host/sound_voices.h"
#include "host/user_interface.h"
#include "input/joystick_ports.h"
#include "input/key_mapper.h"
#include "input/keyboard_controller.h"
#include "input/paste.h"
#include "machine/memory_map.h"
#include "machine/port_bus.h"
#include "ports/kanji_rom.h"
#include "ports/printer.h"
#include "ports/system_ports.h"
#include "sound/beeper.h"
#include "sound/psg.h"
#include "storage/drive_activity.h"
#include "storage/fdc.h"
#include "video/crtc.h"
#include "video/display_model.h"
#include "video/renderer.h"
#include "video/video_memory.h"
#include "z80/z80.h"

namespace kivrel {

class Machine;

// The processor's view of the machine: the memory map's pages, the port
// bus, the ROM skip window, the trace hook and the ROM switch's deferred half.
class MachineBus {
  public:
    explicit MachineBus(Machine& machine) : machine_(machine) {}
    inline const MemoryPages& memoryPages() const;
    uint8_t portRead(uint16_t port);
    void portWrite(uint16_t port, uint8_t value);
    inline uint16_t jumpTarget(uint16_t pc) const;
    void traceStep();
    void applyChainAction(uint8_t value);

  private:
    Machine& machine_;
};

extern template class Z80<MachineBus>;

// Processor speed and the frame timing derived from it; rebuilt at the
// start of every frame, not part of any state block.
struct FrameTiming {
    static constexpr std::array<uint16_t, 3> kFrameLengthTable{16, 17, 17};
    static constexpr uint16_t kTotalLines = 262;
    static constexpr uint16_t kVisibleLines = 200;

    uint8_t cpuSpeed = 4; // 4, 5, 6, 8, 10, 12 MHz or 0 for NoWait
    uint8_t previousCpuSpeed = 4;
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
    uint16_t presentedFrames = 0; // since the last title update
};

// Host services the machine calls. Null members fall back to services that
// do nothing (no error box, no sound) and to the system clock.
struct MachineHost {
    UserInterface* ui = nullptr;
    HostClock* clock = nullptr;
    SoundVoices* voices = nullptr;
    DiskFileDialog* diskFileDialog = nullptr;     // asks for a disk that could not be re-inserted
    ArchiveExtractor* archiveExtractor = nullptr; // disk images inside zip and lzh archives
    // The output startSound opens to play the voices (SDL, or a WAV file).
    SoundDevice* soundDevice = nullptr;
    // Null: the picture is kept in memory but shown nowhere.
    DisplayHost* display = nullptr;
    HostKeyboard* keyboard = nullptr;         // no keyboard when null
    HostInputDevices* inputDevices = nullptr; // no joysticks or mouse when null
    PasteMenu* pasteMenu = nullptr;
};

class Machine final : private InstructionStepper {
    // First, because the devices below are wired to them.
    MachineHost host_;
    std::unique_ptr<UserInterface> ownUi_;
    std::unique_ptr<HostClock> ownClock_;
    UserInterface* ui_;
    HostClock* clock_;

  public:
    explicit Machine(const MachineHost& host = {});
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine() override;

    // ---- start-up ----
    // The directory of the program file with its trailing separator; every
    // file with a fixed name lives there.
    std::string programDir;
    // Where the fixed-name files the machine only reads (the disk sounds)
    // are looked for after programDir: the program's own directory when it
    // writes elsewhere, and the installed data directory.
    std::vector<std::string> readOnlyDirs;
    bool loadSystemRom(const std::string& path);
    bool loadSystemRom() { return loadSystemRom(programDir + MemoryMap::kRomFileName); }
    // The optional kanji ROM; a missing file leaves every glyph 0.
    void loadKanjiRom(const std::string& path) { kanjiRom.load(path); }
    void loadKanjiRom() { loadKanjiRom(programDir + KanjiRom::kFileName); }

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
    // machine reset, the display brought back to its reset look, then the
    // user-reset mark that port 0x1C shows.
    void resetCommand();
    // After a snapshot was loaded: host colours from the loaded palette and
    // system ports, and the whole screen redrawn.
    void afterSnapshotLoad();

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
    // One frame: its start, the lines, the devices' end-of-frame steps and,
    // on frames the frame skip shows, the picture.
    void runFrame();
    void setCpuSpeed(uint8_t choice);
    void updateFrameTiming(uint16_t milliseconds);
    // The title update's rebase: returns the cycles counted since the last
    // rebase, shifts the devices' cycle stamps and restarts cycleCount at 0.
    uint32_t rebaseCycleCount();
    // Renders and presents the whole picture at once (between frames).
    void redrawNow() { display.redrawNow(); }

    void triggerNmi() { cpu.triggerNmi(); }

    // ---- port bus ----
    uint8_t portRead(uint16_t port) { return portBus.read(port); }
    void portWrite(uint16_t port, uint8_t value) { portBus.write(port, value); }

    // ---- host services ----
    UserInterface& ui() { return *ui_; }
    HostClock& clock() { return *clock_; }
    // Null when there is no sound device.
    SoundVoices* voices() { return host_.voices; }
    SoundDevice* soundDevice() { return host_.soundDevice; }

    // ---- state ----
    Settings settings;
    CycleCounters counters;
    FrameTiming timing;
    FrameCounters frame;
    ProgramRandom random;

    // ---- devices, each given what it needs in its wiring record ----
    MemoryMap memory;
    MachineBus bus{*this};
    Z80<MachineBus> cpu{bus, counters};
    SystemPorts systemPorts;
    // The four video devices work on each other's state; only the display
    // model reads another (the CRT controller's picture size) while it is built.
    VideoMemory video{
        {ColourSwitches{systemPorts.state.displayOff, systemPorts.state.paletteSelect40,
                        systemPorts.state.paletteSelect50},
         crtc, renderer}};
    Crtc crtc{{video, display}};
    Renderer renderer{{video, crtc, display}};
    DisplayModel display{{crtc, video, renderer, settings, host_.display, clock_}};

  private:
    // The display's indicators follow the floppy drives' activity and the
    // keyboard locks.
    class Indicators final : public DriveActivityListener, public LockIndicators {
      public:
        explicit Indicators(DisplayModel& display) : display_(display) {}
        void driveIndicator(int drive, bool on) override {
            const uint8_t state = on ? 1 : 0;
            if (display_.indicatorStates[static_cast<size_t>(drive)] != state)
                display_.setIndicator(drive, state);
        }
        void showLock(int indicator, int state) override {
            display_.setIndicator(indicator, state);
        }

      private:
        DisplayModel& display_;
    };
    Indicators indicators_{display};

  public:
    Paste paste{{host_.pasteMenu}};
    KeyboardController keyboard{{cpu.interruptRequest, paste, settings, joysticks}};
    KeyMapper keyMapper{
        {keyboard, settings, joysticks, host_.keyboard, host_.inputDevices, &indicators_}};
    JoystickPorts joysticks{
        {keyboard, settings, counters, video.modeRegister(), host_.inputDevices}};
    Psg psg{{counters, settings, host_.voices}};
    Beeper beeper{{counters, psg.state.beepActive, settings, host_.voices}};
    Fdc fdc{{counters, settings, ui_, host_.voices, host_.diskFileDialog, host_.archiveExtractor,
             &indicators_, clock_}};
    KanjiRom kanjiRom{{systemPorts.state}};
    Printer printer;

  private:
    // The processor and memories as the debugging aids see them.
    class DebugAccess final : public ProcessorView {
      public:
        explicit DebugAccess(Machine& machine) : machine_(machine) {}
        const CpuState& registers() const override { return machine_.cpu.state; }
        const ProcessorMemory& memory() const override { return machine_.memory; }
        std::span<const uint8_t> cram() const override;
        std::span<const uint8_t> pcg() const override;
        std::span<const uint8_t> gram() const override;
        void setTracing(bool on) override { machine_.cpu.setTracing(on); }

      private:
        Machine& machine_;
    };
    DebugAccess debugAccess_{*this};

  public:
    Trace trace{{debugAccess_, programDir, *ui_}};
    DataOutput dataOutput{{debugAccess_, programDir, *ui_}};
    // Where the memory dump and disassembly windows stand, and their
    // recently entered addresses and data, kept between openings.
    DebugViewState debugViews;
    PortBus portBus{{video, crtc, keyboard, systemPorts, joysticks, printer, fdc, psg, kanjiRom,
                     beeper, *this, settings}};

  private:
    void stepThenApply(uint8_t value) override;
    // The system ports with the beeper (whose reset is part of theirs) and
    // the ROM mapping that follows them.
    void resetSystemPorts();
    bool loadSystemPorts(StateSource& source);

    // The parts of runFrame.
    // Timing, the beeper's finished block, keyboard repeat, host input.
    void startFrame();
    // The visible lines with their blanking, the other lines, the rest of
    // the frame's cycles, and the frame interrupt.
    void runLines();
    // Blinking, the beeper's samples, the disk sound's timer, the frame count.
    void endFrame();
    // On frames the frame skip shows: the picture, presented.
    void showFrame();
    void runSlice(uint16_t target) {
        counters.runTarget = target;
        cpu.runCycles();
    }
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
