// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine/machine.h"

#include "debug/disassembler.h"
#include "foundation/state_stream.h"
#include "machine/machine_core.h"

namespace kivrel {

static_assert(Machine::kStateSize == MachineCore::kStateSize);
static_assert(Machine::kSystemRomSize == MemoryMap::kRomSize);
static_assert(Machine::kKanjiRomSize == KanjiRom::kImageSize);
static_assert(Machine::kMaxDiskImage == disk::kMaxImageSize);
static_assert(Machine::kStateDiskNameCapacity == disk::kImagePathCapacity);

Machine::Machine(const MachineConfig& config, const MachineServices& services)
    : core_(std::make_unique<MachineCore>(services)), debug_(*core_) {
    core_->loadSystemRom(config.systemRom);
    core_->loadKanjiRom(config.kanjiRom);
    core_->setOptions(config.options);
    powerOn();
}

Machine::~Machine() = default;

// ---------------------------------------------------------------- power and reset

void Machine::powerOn() {
    core_->fdc.powerOn();
    core_->resetMachine();
    core_->redrawNow();
}

void Machine::reset() {
    core_->resetCommand();
}

void Machine::nmi() {
    core_->triggerNmi();
}

// ---------------------------------------------------------------- frames

bool Machine::runFrame() {
    return core_->runFrame();
}

uint16_t Machine::frameMilliseconds() const {
    return core_->timing.frameMilliseconds;
}

uint32_t Machine::takeCycleCount() {
    return core_->rebaseCycleCount();
}

uint16_t Machine::programCounter() const {
    return core_->cpu.state.pc;
}

// ---------------------------------------------------------------- options

const MachineOptions& Machine::options() const {
    return core_->options;
}

void Machine::setOptions(const MachineOptions& options) {
    core_->setOptions(options);
}

void Machine::setCpuSpeed(uint8_t speed) {
    MachineOptions next = core_->options;
    next.cpuSpeed = speed;
    core_->setOptions(next);
}

// ---------------------------------------------------------------- input

void Machine::keyEvent(uint8_t key, bool down) {
    core_->queueKey(key, down);
}

void Machine::releaseKeys() {
    core_->releaseKeys();
}

void Machine::toggleCapsLock() {
    core_->keyMapper.toggleCapsLock();
}

void Machine::toggleKanaLock() {
    core_->keyMapper.toggleKanaLock();
}

void Machine::setNumLock(bool on) {
    core_->keyMapper.numLock = on;
}

bool Machine::numLock() const {
    return core_->keyMapper.numLock;
}

void Machine::setJoystick(int joystick, const JoystickInput& input) {
    core_->joysticks.setHostJoystick(joystick, input);
}

void Machine::addMouseMotion(const MouseReading& reading) {
    core_->joysticks.addHostMouse(reading);
}

void Machine::setMouseAvailable(bool available) {
    core_->joysticks.setHostMouseAvailable(available);
}

size_t Machine::paste(std::string_view utf8) {
    return core_->paste.pasteText(utf8);
}

void Machine::togglePaste() {
    core_->paste.toggleRunning();
}

bool Machine::pasteExists() const {
    return core_->paste.exists();
}

bool Machine::pasteRunning() const {
    return core_->paste.pasteRunning != 0;
}

// ---------------------------------------------------------------- disks

DiskInsert Machine::insertDisk(int drive, std::vector<uint8_t> image, std::string name,
                               bool protect) {
    switch (core_->fdc.drives().insertDisk(drive, {std::move(image), std::move(name)}, protect)) {
    case DiskInsertResult::Inserted: return DiskInsert::Inserted;
    case DiskInsertResult::TooLarge: return DiskInsert::TooLarge;
    case DiskInsertResult::NoHeader: return DiskInsert::NoHeader;
    case DiskInsertResult::BadMediaType: return DiskInsert::BadMediaType;
    case DiskInsertResult::InvalidDrive: break;
    }
    return DiskInsert::InvalidDrive;
}

void Machine::ejectDisk(int drive) {
    core_->fdc.drives().ejectDisk(drive);
}

bool Machine::setDiskProtect(int drive, bool on) {
    return core_->fdc.drives().setDiskProtect(drive, on);
}

DriveStatus Machine::drive(int drive) const {
    DriveStatus status;
    const DiskDrives& drives = core_->fdc.drives();
    if (!DiskDrives::validDrive(drive)) return status;
    const DriveState& d = drives.drive(drive);
    status.format = static_cast<DiskFormat>(d.diskType);
    status.name = d.imagePath;
    status.headerName = drives.headerName(drive);
    status.writeProtected = d.writeProtected;
    status.userProtect = d.userProtect != 0;
    status.busy = core_->fdc.accessState(drive) != Fdc::Access::Idle;
    return status;
}

bool Machine::diskBusy() const {
    return core_->fdc.anyDriveActive();
}

// ---------------------------------------------------------------- picture and lamps

PictureView Machine::picture() const {
    const Picture& p = core_->picture;
    return {p.dots(), p.width(), p.height(), p.width(), &core_->video.slotColours()};
}

PictureChanges Machine::takePictureChanges() {
    return core_->picture.takeChanges();
}

void Machine::redrawPicture() {
    core_->video.requestFullRedraw(false);
    core_->redrawNow();
}

Lamps Machine::lamps() const {
    return {core_->driveLamp(0), core_->driveLamp(1), core_->options.capsLock,
            core_->options.kanaLock};
}

// ---------------------------------------------------------------- sound

SoundStartResult Machine::startSound(const DiskSounds& effects) {
    return core_->startSound(effects);
}

void Machine::stopSound() {
    core_->releaseSound();
}

void Machine::pauseSound(bool paused) {
    if (paused)
        core_->pauseVoices();
    else
        core_->resumeVoices();
}

SampleSource& Machine::sampleSource() {
    return core_->mixer;
}

// ---------------------------------------------------------------- state

std::vector<uint8_t> Machine::saveState() const {
    MemoryStateSink sink;
    sink.bytes.reserve(kStateSize);
    core_->saveMachine(sink);
    return std::move(sink.bytes);
}

void Machine::saveState(std::vector<uint8_t>& state) const {
    MemoryStateSink sink;
    sink.bytes = std::move(state);
    sink.bytes.clear();
    sink.bytes.reserve(kStateSize);
    core_->saveMachine(sink);
    state = std::move(sink.bytes);
}

StateLoad Machine::loadState(std::span<const uint8_t> state) {
    MemoryStateSource source(state);
    if (!core_->loadMachine(source)) {
        core_->resetCommand();
        return StateLoad::Incomplete;
    }
    // loadMachine reloaded the colours and asked for the whole picture.
    core_->redrawNow();
    return StateLoad::Loaded;
}

// ---------------------------------------------------------------- debug

uint8_t MachineDebug::peek(uint16_t address) const {
    return core_.memory.memRead(address);
}

uint8_t MachineDebug::peekRam(uint16_t address) const {
    return core_.memory.ram()[address];
}

void MachineDebug::pokeRam(uint16_t address, uint8_t value) {
    core_.memory.ram()[address] = value;
}

std::span<const uint8_t> MachineDebug::ram() const {
    return {core_.memory.ram(), MemoryMap::kRamSize};
}

std::span<const uint8_t> MachineDebug::cram() const {
    return {core_.video.cram(), VideoMemory::kCramSize};
}

std::span<const uint8_t> MachineDebug::pcg() const {
    return {core_.video.pcg(), VideoMemory::kPcgSize};
}

std::span<const uint8_t> MachineDebug::gram() const {
    return {core_.video.gram(), VideoMemory::kGramSize};
}

bool MachineDebug::romMapped() const {
    return core_.memory.romMapped();
}

Registers MachineDebug::registers() const {
    const CpuState& s = core_.cpu.state;
    Registers r;
    r.af = s.af();
    r.bc = s.bc;
    r.de = s.de;
    r.hl = s.hl;
    r.ix = s.ix;
    r.iy = s.iy;
    r.sp = s.sp;
    r.pc = s.pc;
    r.af2 = s.af2;
    r.bc2 = s.bc2;
    r.de2 = s.de2;
    r.hl2 = s.hl2;
    r.i = s.i;
    r.r = s.visibleR();
    r.im = s.im;
    r.iff = s.interruptsEnabled();
    r.halted = s.halted();
    r.nmiInService = (s.cpuFlags & cpuflag::kNmiInService) != 0;
    return r;
}

void MachineDebug::setRegisters(const Registers& r) {
    CpuState& s = core_.cpu.state;
    s.a = static_cast<uint8_t>(r.af >> 8);
    s.f = static_cast<uint8_t>(r.af);
    s.bc = r.bc;
    s.de = r.de;
    s.hl = r.hl;
    s.ix = r.ix;
    s.iy = r.iy;
    s.sp = r.sp;
    s.pc = r.pc;
    s.af2 = r.af2;
    s.bc2 = r.bc2;
    s.de2 = r.de2;
    s.hl2 = r.hl2;
    s.i = r.i;
    s.r = r.r;
    s.rBit7 = r.r & 0x80;
    s.im = r.im <= 2 ? r.im : 0;
    uint16_t flags = 0;
    if (!r.iff) flags |= cpuflag::kInterruptsDisabled;
    if (r.halted) flags |= cpuflag::kHalted;
    if (r.nmiInService) flags |= cpuflag::kNmiInService;
    s.cpuFlags = flags;
}

std::string MachineDebug::disassemble(uint16_t address, bool withBytes, uint16_t* next) const {
    std::string line;
    const MemoryMap& memory = core_.memory;
    const uint16_t following = kivrel::disassemble(
        [&memory](uint16_t a) { return memory.memRead(a); }, address, withBytes, line);
    if (next) *next = following;
    return line;
}

std::array<uint8_t, 16> MachineDebug::crtcRegisters() const {
    return core_.crtc.registers();
}

std::array<uint8_t, 48> MachineDebug::palette() const {
    return core_.video.palette();
}

uint8_t MachineDebug::videoMode() const {
    return core_.video.mode();
}

bool MachineDebug::setTracing(bool on) {
    return core_.trace.setOn(on);
}

bool MachineDebug::tracing() const {
    return core_.trace.on();
}

void MachineDebug::observe(DebugObserver* observer, DebugWatch watch) {
    core_.observe(observer, watch);
}

bool MachineDebug::midFrame() const {
    return core_.midFrame();
}

} // namespace kivrel
