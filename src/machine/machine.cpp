#include "machine/machine.h"

namespace kivrel {

template class Z80<MachineBus>;

namespace {
class SilentUserInterface final : public UserInterface {
  public:
    void showError(const std::string&) override {}
};
} // namespace

Machine::Machine(const MachineHost& host)
    : host_(host), ownUi_(host.ui ? nullptr : std::make_unique<SilentUserInterface>()),
      ownClock_(host.clock ? nullptr : std::make_unique<SystemHostClock>()),
      ui_(host.ui ? host.ui : ownUi_.get()), clock_(host.clock ? host.clock : ownClock_.get()) {
    updateFrameTiming(timing.frameMilliseconds);
}

Machine::~Machine() = default;

bool Machine::loadSystemRom(const std::string& path) {
    return memory.loadSystemRom(path, *ui_);
}

// ---------------------------------------------------------------- reset

void Machine::resetCpu() {
    random.seed(clock_->secondsNow());
    cpu.reset();
    cpu.state.r = static_cast<uint8_t>(random.next() & 0x7F);
    setRomEnabled(1);
}

void Machine::setRomEnabled(uint8_t enabled) {
    systemPorts.state.romEnabled = enabled;
    memory.mapRom(enabled != 0);
}

void Machine::resetSystemPorts() {
    systemPorts.reset();
    beeper.reset();
    memory.mapRom(true);
}

bool Machine::loadSystemPorts(StateSource& source) {
    beeper.reset();
    const bool ok = systemPorts.load(source);
    memory.mapRom(systemPorts.state.romEnabled != 0);
    return ok;
}

void Machine::resetMachine() {
    memory.reset();
    resetCpu();
    resetSystemPorts();
    crtc.reset();
    video.reset();
    psg.reset();
    keyboard.reset();
    fdc.reset();
    // Every caller of the machine reset redraws the whole picture afterwards.
    video.reloadHostColours();
    video.requestFullRedraw(true);
}

void Machine::resetCommand() {
    // The video reset has put the palette back to its default colours and
    // requested a full redraw with re-decode; the colours are reloaded.
    resetMachine();
    crtc.restoreDefaultGeometry();
    redrawNow();
    systemPorts.markUserReset();
}

void Machine::afterSnapshotLoad() {
    // loadMachine reloaded the colours and requested the full redraw.
    redrawNow();
}

bool Machine::loadCpu(StateSource& source) {
    counters.lineCycles = 0;
    return loadBlock(source, cpu.state);
}

bool Machine::saveCpu(StateSink& sink) const {
    return saveBlock(sink, cpu.state);
}

// The memory block is RAM, CRAM, PCG and GRAM one after the other, read and
// written in place.
static_assert(MemoryMap::kRamSize + VideoMemory::kCramSize + VideoMemory::kPcgSize +
                  VideoMemory::kGramSize ==
              Machine::kMemoryBlockSize);

bool Machine::loadMemory(StateSource& source) {
    const std::array<std::span<uint8_t>, 4> parts{{{memory.ram(), MemoryMap::kRamSize},
                                                   {video.cram(), VideoMemory::kCramSize},
                                                   {video.pcg(), VideoMemory::kPcgSize},
                                                   {video.gram(), VideoMemory::kGramSize}}};
    return readBlock(source, parts);
}

bool Machine::saveMemory(StateSink& sink) const {
    const std::array<std::span<const uint8_t>, 4> parts{{{memory.ram(), MemoryMap::kRamSize},
                                                         {video.cram(), VideoMemory::kCramSize},
                                                         {video.pcg(), VideoMemory::kPcgSize},
                                                         {video.gram(), VideoMemory::kGramSize}}};
    return writeBlock(sink, parts);
}

bool Machine::loadMachine(StateSource& source) {
    const bool ok = loadMemory(source) && loadCpu(source) && loadSystemPorts(source) &&
                    crtc.load(source) && video.load(source) && psg.load(source) &&
                    keyboard.load(source) && fdc.load(source);
    if (ok) {
        // The colours follow the loaded palette and system ports; the layers
        // are rebuilt from the loaded memories.
        video.reloadHostColours();
        video.requestFullRedraw(true);
    }
    return ok;
}

bool Machine::saveMachine(StateSink& sink) const {
    return saveMemory(sink) && saveCpu(sink) && systemPorts.save(sink) && crtc.save(sink) &&
           video.save(sink) && psg.save(sink) && keyboard.save(sink) && fdc.save(sink);
}

// ---------------------------------------------------------------- speed and frames

void Machine::setCpuSpeed(uint8_t choice) {
    timing.previousCpuSpeed = timing.cpuSpeed;
    switch (choice) {
    case 0:
    case 5:
    case 6:
    case 8:
    case 10:
    case 12: timing.cpuSpeed = choice; break;
    default: timing.cpuSpeed = 4; break;
    }
    timing.cyclesPerMillisecond =
        timing.cpuSpeed == 0 ? 16112 : static_cast<uint16_t>(1007 * timing.cpuSpeed);
    beeper.updateHold(timing.cyclesPerMillisecond);
}

void Machine::updateFrameTiming(uint16_t milliseconds) {
    timing.cyclesPerFrame = static_cast<uint32_t>(milliseconds) * timing.cyclesPerMillisecond;
    timing.visibleLines = FrameTiming::kVisibleLines;
    timing.totalLines = FrameTiming::kTotalLines;
    timing.cyclesPerLine = static_cast<uint16_t>(timing.cyclesPerFrame / FrameTiming::kTotalLines);
    timing.cyclesToBlank = static_cast<uint16_t>((timing.cyclesPerLine * 5u) / 8u);
}

void Machine::runFrame() {
    startFrame();
    runLines();
    endFrame();
    showFrame();
}

void Machine::startFrame() {
    timing.frameMilliseconds = FrameTiming::kFrameLengthTable[timing.frameIndex % 3];
    updateFrameTiming(timing.frameMilliseconds);
    counters.frameStartCycles = counters.cycleCount;
    beeper.frameStart();
    keyboard.repeatStep();
    keyMapper.poll();
    joysticks.poll();
}

void Machine::runLines() {
    const uint16_t perLine = timing.cyclesPerLine;
    for (int line = 0; line < timing.visibleLines; ++line) {
        systemPorts.inBlanking = 0;
        runSlice(timing.cyclesToBlank);
        systemPorts.inBlanking = 1;
        runSlice(perLine);
        counters.lineCycles = static_cast<uint16_t>(counters.lineCycles - perLine);
    }
    for (int line = timing.visibleLines; line < timing.totalLines; ++line) {
        runSlice(perLine);
        counters.lineCycles = static_cast<uint16_t>(counters.lineCycles - perLine);
    }
    // The lines leave up to 261 cycles of the frame; run them so that a frame
    // takes cyclesPerFrame (plus the last slice's overshoot). Cycles that
    // devices charged beyond the budget are not taken from the next frame.
    const uint32_t elapsed = counters.cycleCount - counters.frameStartCycles;
    if (timing.cyclesPerFrame > elapsed) {
        uint32_t rest = timing.cyclesPerFrame - elapsed;
        while (rest > 0) {
            uint16_t target;
            if (rest >= 65536) {
                target = 65535;
                rest -= 65535;
            } else {
                target = static_cast<uint16_t>(rest);
                rest = 0;
            }
            runSlice(target);
            counters.lineCycles = static_cast<uint16_t>(counters.lineCycles - target);
        }
    }

    // The frame interrupt is not remembered when interrupts are disabled.
    if (cpu.state.interruptsEnabled() && systemPorts.state.frameIrqEnable) cpu.acceptInterrupt();
}

void Machine::endFrame() {
    crtc.cursorBlinkStep();
    beeper.frameEnd(timing.cyclesPerFrame);
    fdc.endFrame();
    timing.frameIndex = timing.frameIndex + 1 > 2 ? 0 : timing.frameIndex + 1;
    renderer.characterBlinkStep();
}

void Machine::showFrame() {
    const uint8_t divisor = frame.frameSkipDivisor ? frame.frameSkipDivisor : 1;
    frame.frameSkipCounter = static_cast<uint8_t>((frame.frameSkipCounter + 1) % divisor);
    if (frame.frameSkipCounter != 0) return;
    if (display.presentFrame()) ++frame.presentedFrames;
}

uint32_t Machine::rebaseCycleCount() {
    const uint32_t elapsed = counters.cycleCount;
    fdc.rebaseClock(elapsed);
    joysticks.rebaseMouseClock();
    counters.cycleCount = 0;
    return elapsed;
}

// ---------------------------------------------------------------- processor hooks

void Machine::stepThenApply(uint8_t value) {
    cpu.runChained(Z80<MachineBus>::kChainBusAction, value);
}

uint8_t MachineBus::portRead(uint16_t port) {
    return machine_.portBus.read(port);
}
void MachineBus::portWrite(uint16_t port, uint8_t value) {
    machine_.portBus.write(port, value);
}
void MachineBus::traceStep() {
    machine_.trace.step();
}
void MachineBus::applyChainAction(uint8_t value) {
    machine_.setRomEnabled(SystemPorts::romEnabledAfterSwitch(value));
}

// ---------------------------------------------------------------- debugging aids

std::span<const uint8_t> Machine::DebugAccess::cram() const {
    return {machine_.video.cram(), VideoMemory::kCramSize};
}
std::span<const uint8_t> Machine::DebugAccess::pcg() const {
    return {machine_.video.pcg(), VideoMemory::kPcgSize};
}
std::span<const uint8_t> Machine::DebugAccess::gram() const {
    return {machine_.video.gram(), VideoMemory::kGramSize};
}

} // namespace kivrel
