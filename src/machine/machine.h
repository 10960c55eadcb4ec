// SPDX-License-Identifier: GPL-3.0-or-later
// The emulated Sony SMC-777, as every front-end drives it.
//
// This header is the machine's one interface. A front-end (the desktop
// program, the headless runner, the browser page, a debugger) creates a
// machine from a configuration, runs it a frame at a time and talks to it
// only through the verbs below; the devices stay private behind it. The
// machine never opens a file, shows a window or reads a clock it was not
// given: every byte comes in as bytes (ROM images, disk images, states) and
// every byte that leaves goes to a host sink (machine_sinks.h).
//
//   create      Machine(config, services): the system ROM and the kanji
//               ROM as bytes, the machine's options (machine_options.h)
//   run         runFrame() runs one frame of 262 lines: 16, 17 or 17 ms of
//               emulated time in turn (frameMilliseconds()); the host paces
//               frames, or runs them back to back at NoWait
//   input       keyEvent() by key position (host_key_codes.h), the lock
//               keys, joystick readings and mouse movement before a frame,
//               paste() of clipboard text
//   disks       insertDisk() takes an image in bytes and a name; written
//               sectors go to the host's DiskSink before they change the
//               machine's copy; ejectDisk(), setDiskProtect(), drive()
//   picture     picture(): the machine's own dot grid, one slot number per
//               dot, with the slots' colours and what changed since the
//               host last took the changes (takePictureChanges())
//   sound       startSound() with the disk sound effects; a sound device
//               pulls samples from sampleSource() on its own thread
//   lamps       lamps(): the drive lamps and the CAPS and KANA locks
//   state       saveState()/loadState(): the device state blocks in
//               machine order (104,898 bytes), as a snapshot file holds
//               them after its header
//   debug       debug(): memory, registers and device state, read without
//               side effects; memory written and registers set on request;
//               an observer told of every instruction and watched access,
//               which may stop the machine between two instructions
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_clock.h"
#include "host/host_input.h"
#include "host/machine_options.h"
#include "host/machine_sinks.h"
#include "host/picture_types.h"

namespace kivrel {

class MachineCore;

// What a machine is made from.
struct MachineConfig {
    // The 16 KB system ROM: a shorter image leaves the rest zero, of a longer
    // one the first 16,384 bytes count.
    std::vector<uint8_t> systemRom;
    // The optional 144,384-byte kanji ROM; empty: every glyph is blank.
    std::vector<uint8_t> kanjiRom;
    MachineOptions options;
};

// The host services the machine calls; each may be null.
struct MachineServices {
    // Its seconds seed the processor reset's random numbers; null: the
    // system clock. A fixed clock makes runs repeat byte for byte.
    HostClock* clock = nullptr;
    DiskSink* disks = nullptr;      // written sectors; null: they stay in memory
    PrinterSink* printer = nullptr; // printed bytes; null: they are dropped
    TraceSink* trace = nullptr;     // trace lines; null: no trace
};

// ---- disks ----

enum class DiskFormat : uint8_t { None = 0, Raw70 = 1, Raw80 = 2, Header = 3 };

enum class DiskInsert : uint8_t {
    Inserted,
    TooLarge,     // larger than kMaxDiskImage
    NoHeader,     // not a raw size, and too short for the 688-byte header
    BadMediaType, // a header image whose media type is neither 0x30 nor 0x40
    InvalidDrive,
};

struct DriveStatus {
    DiskFormat format = DiskFormat::None; // None: the drive is empty
    std::string name;                     // the name the disk was inserted with (or a state names)
    std::string headerName;               // a header image's own name, machine character set
    bool writeProtected = false;          // what the controller obeys
    bool userProtect = false;             // asked by the user or for a read-only file
    bool busy = false;                    // seeking, reading or writing
};

// ---- picture ----

// A read-only view of the machine's picture, valid until the next call
// into the machine. Each dot is a host colour slot number 0x40-0x62:
// 0x40-0x4F graphics colours, 0x50-0x5F text colours, 0x60 black, 0x61 the
// cursor, 0x62 the border; a dot not drawn yet is 0. The picture is the
// CRT controller's picture size with one dot row per raster line (640 x 200
// for 80 columns of 25 rows); a host shows every row twice.
struct PictureView {
    const uint8_t* dots = nullptr; // top row first
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes from one row to the next
    // The colour of every byte value used as a slot (the others black).
    const std::array<HostColour, 256>* colours = nullptr;
};

struct Lamps {
    bool driveA = false;
    bool driveB = false;
    bool caps = false;
    bool kana = false;
};

// ---- sound ----

// The disk sound effects as WAV file bytes; empty: that effect is not heard.
struct DiskSounds {
    std::vector<uint8_t> seek;
    std::vector<uint8_t> readWrite;
};

enum class SoundStartResult : uint8_t {
    Started,
    DamagedSeekSound,      // the seek sound is not a readable PCM WAVE file
    DamagedReadWriteSound, // likewise the read/write sound
    Failed,
};

// ---- state ----

enum class StateLoad : uint8_t {
    Loaded,
    Incomplete, // a block was missing: the machine was reset as the Reset command does
};

// ---- debug ----

// The processor's registers, as a debugger shows and sets them.
struct Registers {
    uint16_t af = 0, bc = 0, de = 0, hl = 0;
    uint16_t ix = 0, iy = 0, sp = 0, pc = 0;
    uint16_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;
    uint8_t i = 0;
    uint8_t r = 0; // as LD A,R reads it
    uint8_t im = 0;
    bool iff = false; // maskable interrupts enabled
    bool halted = false;
    bool nmiInService = false;
    friend bool operator==(const Registers&, const Registers&) = default;
};

// A debugger's eyes on the running processor. While one is attached
// (MachineDebug::observe) the processor runs one instruction at a time and
// the machine asks it before each; without one it runs at full speed.
class DebugObserver {
  public:
    // Before each instruction, the registers holding its address in PC;
    // true stops the machine there, the instruction not yet run.
    virtual bool beforeInstruction() = 0;
    // A watched access (DebugWatch): a byte the processor read or wrote as
    // data (instruction fetches are not reported), or a port it read or
    // wrote (the full 16-bit port address). The registers are those the
    // instruction started with. True stops the machine once the instruction
    // has completed.
    virtual bool memoryAccess(uint16_t address, uint8_t value, bool write) = 0;
    virtual bool portAccess(uint16_t port, uint8_t value, bool write) = 0;

  protected:
    ~DebugObserver() = default;
};

// The accesses an observer is told of.
struct DebugWatch {
    bool memory = false;
    bool ports = false;
};

class MachineDebug {
  public:
    explicit MachineDebug(MachineCore& core) : core_(core) {}

    // Memory as the processor reads it (the system ROM where it is mapped).
    uint8_t peek(uint16_t address) const;
    // The 64 KB RAM itself, also under the ROM.
    uint8_t peekRam(uint16_t address) const;
    void pokeRam(uint16_t address, uint8_t value);
    std::span<const uint8_t> ram() const;
    std::span<const uint8_t> cram() const;
    std::span<const uint8_t> pcg() const;
    std::span<const uint8_t> gram() const;
    bool romMapped() const;

    Registers registers() const;
    void setRegisters(const Registers& registers);

    // The instruction at address as one line of text: "AAAA ", with byte
    // columns four "XX " or blank columns, then the instruction ("LD   A,05").
    // next gets the address of the following instruction.
    std::string disassemble(uint16_t address, bool withBytes, uint16_t* next = nullptr) const;

    // The CRT controller's sixteen registers, the palette (16 entries of
    // red, green, blue in the high nibbles), the video mode and border.
    std::array<uint8_t, 16> crtcRegisters() const;
    std::array<uint8_t, 48> palette() const;
    uint8_t videoMode() const;

    // The instruction trace to the host's TraceSink; false when it cannot
    // be switched on (no sink).
    bool setTracing(bool on);
    bool tracing() const;

    // Attaches an observer (null detaches it); it stays the caller's.
    void observe(DebugObserver* observer, DebugWatch watch = {});
    // The observer stopped the last runFrame before the frame's end; the
    // next runFrame goes on from that instruction. A reset, a power-on or
    // a loaded state starts a new frame instead.
    bool midFrame() const;

  private:
    MachineCore& core_;
};

class Machine {
  public:
    static constexpr size_t kSystemRomSize = 16384;
    static constexpr size_t kKanjiRomSize = 144384;
    static constexpr size_t kMaxDiskImage = 4u << 20;
    // Bytes of a disk name a saved state keeps (longer names are left out).
    static constexpr size_t kStateDiskNameCapacity = 128;
    static constexpr size_t kStateSize = 104898;

    explicit Machine(const MachineConfig& config, const MachineServices& services = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- power and reset ----
    // The power-on reset: every device reset in machine order, the drives
    // empty, the whole picture to be drawn.
    void powerOn();
    // The Reset command: every device reset (inserted disks stay), the
    // picture back to 640 x 400 and drawn, and the user-reset mark of port
    // 0x1C set.
    void reset();
    void nmi();

    // ---- frames ----
    // Runs one frame; true when it produced a picture (every n-th frame, as
    // the FrameRate option says). A debug observer may stop it before the
    // frame's end (debug().midFrame()); the next call goes on from there.
    bool runFrame();
    // The length of the frame run last, 16 or 17 ms.
    uint16_t frameMilliseconds() const;
    // The processor cycles run since the last call (the title's clock).
    uint32_t takeCycleCount();
    uint16_t programCounter() const;

    // ---- options ----
    const MachineOptions& options() const;
    // The frame skip, the processor clock, the sound levels, the keyboard
    // layout and locks, the joystick ports and the mouse follow them.
    void setOptions(const MachineOptions& options);
    // 4, 5, 6, 8, 10, 12 or 0 (NoWait); others give 4.
    void setCpuSpeed(uint8_t speed);

    // ---- keyboard, joysticks, mouse, paste ----
    // A key went down or up (auto-repeats left out: the machine's keyboard
    // repeats by itself). Events are taken at the start of the next frames.
    void keyEvent(uint8_t key, bool down);
    // Every key is let go (the host window lost the keyboard).
    void releaseKeys();
    void toggleCapsLock();
    void toggleKanaLock();
    // The host's Num Lock: without it the keypad types cursor keys.
    void setNumLock(bool on);
    bool numLock() const;
    // Joystick 0 or 1 as the host read it, for the coming frames.
    void setJoystick(int joystick, const JoystickInput& input);
    // Mouse movement and buttons since the last call. While the host does
    // not give the mouse to the machine (the emulation paused) nothing is
    // read from it.
    void addMouseMotion(const MouseReading& reading);
    void setMouseAvailable(bool available);
    // Clipboard text (UTF-8), typed as the program reads its keyboard; a
    // text with nothing the machine can type only switches delivery on
    // again. Full-width letters and kana are typed as their half-width
    // forms. Returns the characters left out (kanji, emoji ...).
    size_t paste(std::string_view utf8);
    void togglePaste();
    bool pasteExists() const;
    bool pasteRunning() const;

    // ---- disks ----
    DiskInsert insertDisk(int drive, std::vector<uint8_t> image, std::string name, bool protect);
    void ejectDisk(int drive);
    // The Protect command: refused (false) for an empty drive, while the
    // user's protection is set, or when the host could not store the flag.
    bool setDiskProtect(int drive, bool on);
    DriveStatus drive(int drive) const;
    // A disk transfer is under way (a state is not saved then).
    bool diskBusy() const;

    // ---- picture and lamps ----
    PictureView picture() const;
    // What changed since the last call; taking them starts afresh.
    PictureChanges takePictureChanges();
    // Draws the whole picture now (between frames).
    void redrawPicture();
    // The border's colour slot is 0x62; its colour is in the view's colours.
    Lamps lamps() const;

    // ---- sound ----
    SoundStartResult startSound(const DiskSounds& effects);
    void stopSound();
    // A menu or dialog holds the emulation: the voices stop, or play again.
    void pauseSound(bool paused);
    // Pulled by the host's sound device from its own thread.
    SampleSource& sampleSource();

    // ---- state ----
    std::vector<uint8_t> saveState() const;
    // The same into a vector of the caller's, which keeps its memory from
    // one call to the next (a state every frame costs no allocation).
    void saveState(std::vector<uint8_t>& state) const;
    // Loads a saved state; a short state counts when each of its blocks
    // has at least one byte. The drives are left empty, naming the disks
    // the state names (drive(n).name); the host inserts them again.
    StateLoad loadState(std::span<const uint8_t> state);

    // ---- debug ----
    MachineDebug& debug() { return debug_; }
    const MachineDebug& debug() const { return debug_; }

  private:
    // How tests, benchmarks and fuzz targets reach the devices behind this
    // interface (tests/support/machine_core_access.h); no front-end has it.
    friend class MachineCoreAccess;

    std::unique_ptr<MachineCore> core_;
    MachineDebug debug_;
};

} // namespace kivrel
