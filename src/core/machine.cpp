/*
 * Machine owns the emulated devices and wires them to one another and to the host services
 * borrowed from MachineHost. It falls back to its own silent interface and system clock when the
 * host gives none, so ui_ and clock_ are never null after construction. It resets the devices, and
 * it saves and loads the whole state as one stream in a fixed device order that both directions
 * must share. It sets the CPU speed, derives the frame and line cycle budgets from it, and runs
 * each frame line by line. Picture output is deferred behind change flags and a frame-skip
 * divisor. MachineBus forwards the processor's port accesses and hooks back into Machine.
 */
#include "core/machine.h"

namespace kivrel {

// Explicit instantiation, so the Z80 code for MachineBus is compiled in this unit.
template class Z80<MachineBus>;

namespace {
// Drops every error message. It is used only when the host gives no interface, so error reporting
// never needs a null check.
class SilentUserInterface final : public UserInterface {
public:
    void showError(const std::string&) override {}
};
} // namespace

Machine::Machine(const MachineHost& host)
    : psg(Psg::Wiring{counters, settings, host.voices}),
      beeper(Beeper::Wiring{counters, psg.state.beepActive, settings, host.voices}),
      systemPorts(SystemPorts::Wiring{memory, *this, counters, video, beeper, joysticks, settings,
                                      keyboard}) {
    // Either borrowed from the host or owned through ownUi_, which keeps the fallback alive as
    // long as the Machine.
    if (host.ui) {
        ui_ = host.ui;
    } else {
        ownUi_ = std::make_unique<SilentUserInterface>();
        ui_ = ownUi_.get();
    }
    if (host.clock) {
        clock_ = host.clock;
    } else {
        ownClock_ = std::make_unique<SystemHostClock>();
        clock_ = ownClock_.get();
    }
    voices_ = host.voices;
    // Runs after clock_ is settled, so the display and the drives get the fallback clock when the
    // host gave none.
    display.attachHost(host.display, clock_);
    soundDevice_ = host.soundDevice;
    fdc.attachHost(ui_, voices_, host.diskFileDialog, host.archiveExtractor);
    fdc.drives().attachClock(clock_);
    fdc.setActivityListener(&driveIndicators_);
    paste.setMenu(host.pasteMenu);
    keyMapper.setHost(host.keyboard, host.inputDevices);
    // Captures this. The callback lives in keyMapper, a member, so it cannot outlive the Machine.
    keyMapper.setIndicator = [this](int indicator, int state) {
        display.setIndicator(indicator, state);
    };
    joysticks.setHost(host.inputDevices);
    // Uses the cyclesPerMillisecond in timing at construction. setCpuSpeed does not recompute the
    // frame, and runFrame does so at the start of each frame.
    updateFrameTiming(timing.frameMilliseconds);
}

Machine::~Machine() = default;

bool Machine::loadSystemRom(const std::string& path) { return memory.loadSystemRom(path, *ui_); }

// ---------------------------------------------------------------- reset

void Machine::resetCpu() {
    // The seed comes from the host clock in seconds. The CPU reset gets a value masked to 0..127,
    // and the ROM is switched back on afterwards.
    random.seed(clock_->secondsNow());
    cpu.reset(static_cast<uint8_t>(random.next() & 0x7F));
    systemPorts.setRomEnabled(1);
}

void Machine::resetMachine() {
    memory.reset();
    resetCpu();
    systemPorts.reset();
    crtc.reset();
    video.reset(true);
    psg.reset();
    keyboard.reset();
    // Each device is reset here, then the colours are reloaded and a full redraw is requested.
    fdc.reset(false);
    // Every caller of the machine reset redraws the whole picture afterwards.
    video.reloadHostColours();
    video.requestFullRedraw(true);
}

void Machine::resetCommand() {
    // The video reset has put the palette back to its default colours and
    // requested a full redraw with re-decode; the colours are reloaded.
    resetMachine();
    // Unlike resetMachine alone, a user reset also restores the default CRTC geometry, shows the
    // picture at once and records the user reset in the system ports. SnapshotFile also calls this
    // after a failed state load.
    crtc.restoreDefaultGeometry();
    redrawNow();
    systemPorts.markUserReset();
}

void Machine::afterSnapshotLoad() {
    // loadMachine reloaded the colours and requested the full redraw.
    redrawNow();
}

void Machine::redrawNow() {
    // PCG changes are propagated before rendering so that the render sees them. renderNeeded is
    // cleared so the next runFrame does not render again.
    if (video.pcgChanged) {
        video.pcgChanged = false;
        video.propagatePcg();
    }
    video.renderNeeded = false;
    renderer.render();
    // presentPending stays 2 after this present, so the next frame that is not skipped presents
    // once more.
    video.presentPending = 2;
    display.present();
}

bool Machine::loadCpu(StateSource& source) {
    // The line counter restarts from 0 for the loaded state. The register block is fixed-size, and
    // the result reports whether the read succeeded.
    counters.lineCycles = 0;
    std::array<uint8_t, CpuState::kBlockSize> block{};
    bool ok = readBlock(source, block);
    cpu.state.load(block);
    return ok;
}

bool Machine::saveCpu(StateSink& sink) const {
    std::array<uint8_t, CpuState::kBlockSize> block{};
    cpu.state.save(block);
    return writeBlock(sink, block);
}

bool Machine::loadMemory(StateSource& source) {
    // The order RAM, CRAM, PCG, GRAM must match saveMemory. The && chain stops at the first short
    // read, leaving the later memories as they were.
    return readBlock(source, {memory.ram(), MemoryMap::kRamSize}) &&
           readBlock(source, {video.cram(), VideoMemory::kCramSize}) &&
           readBlock(source, {video.pcg(), VideoMemory::kPcgSize}) &&
           readBlock(source, {video.gram(), VideoMemory::kGramSize});
}

bool Machine::saveMemory(StateSink& sink) const {
    return writeBlock(sink, {memory.ram(), MemoryMap::kRamSize}) &&
           writeBlock(sink, {video.cram(), VideoMemory::kCramSize}) &&
           writeBlock(sink, {video.pcg(), VideoMemory::kPcgSize}) &&
           writeBlock(sink, {video.gram(), VideoMemory::kGramSize});
}

bool Machine::loadMachine(StateSource& source) {
    // The device order must match saveMachine exactly. The stream carries no tags, so any
    // difference shifts every later block.
    const bool ok = loadMemory(source) && loadCpu(source) && systemPorts.load(source) &&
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
    // Only 0, 5, 6, 8, 10 and 12 are kept, and any other choice becomes 4. The cycles per
    // millisecond are 16112 for 0 and 1007 times the speed otherwise, so 4 gives 4028 and 12 gives
    // 12084.
    timing.previousCpuSpeed = timing.cpuSpeed;
    switch (choice) {
    case 0: case 5: case 6: case 8: case 10: case 12: timing.cpuSpeed = choice; break;
    default: timing.cpuSpeed = 4; break;
    }
    timing.cyclesPerMillisecond =
        timing.cpuSpeed == 0 ? 16112 : static_cast<uint16_t>(1007 * timing.cpuSpeed);
    beeper.updateHold(timing.cyclesPerMillisecond);
}

void Machine::updateFrameTiming(uint16_t milliseconds) {
    // For example, a 50000-cycle frame of 200 lines gives 250 cycles per line, and the blanking
    // point is at 5/8 of that, 156. Both values are cut to 16 bits.
    timing.cyclesPerFrame = static_cast<uint32_t>(milliseconds) * timing.cyclesPerMillisecond;
    timing.visibleLines = FrameTiming::kVisibleLines;
    timing.totalLines = FrameTiming::kTotalLines;
    timing.cyclesPerLine = static_cast<uint16_t>(timing.cyclesPerFrame / FrameTiming::kTotalLines);
    timing.cyclesToBlank = static_cast<uint16_t>((timing.cyclesPerLine * 5u) / 8u);
}

void Machine::runFrame() {
    // frameIndex steps 0, 1, 2, so the frame length rotates through the first three table entries,
    // one per frame.
    timing.frameMilliseconds = FrameTiming::kFrameLengthTable[timing.frameIndex % 3];
    updateFrameTiming(timing.frameMilliseconds);
    counters.frameStartCycles = counters.cycleCount;
    beeper.frameStart();
    keyboard.repeatStep();
    keyMapper.poll();
    joysticks.poll();

    const uint16_t perLine = timing.cyclesPerLine;
    // Each visible line runs to its blanking point with inBlanking 0, then to the full line with
    // inBlanking 1. lineCycles is then reduced by the line length rather than zeroed, so a count
    // past perLine carries into the next line.
    for (int line = 0; line < timing.visibleLines; ++line) {
        systemPorts.inBlanking = 0;
        runSlice(timing.cyclesToBlank);
        systemPorts.inBlanking = 1;
        runSlice(perLine);
        counters.lineCycles = static_cast<uint16_t>(counters.lineCycles - perLine);
    }
    // The lines after the visible ones run as single slices, with inBlanking left at the value set
    // on the last visible line.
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
            // A slice target is 16 bits, so a larger rest is run in pieces. A rest of 70000 runs
            // 65535 cycles, then 4465.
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

    crtc.cursorBlinkStep();
    if (!settings.noBeep && beeper.hasBuffer()) beeper.frameEnd(timing.cyclesPerFrame);
    // The timer counts frames, and the voice is stopped on the frame it reaches zero. A timer
    // already at 0 stays there.
    if (fdc.rwSoundTimer != 0 && --fdc.rwSoundTimer == 0 && voices_) voices_->stopVoice(6);
    fdc.drives().syncDueWrites();
    // Wraps 2 back to 0, the same cycle of three as the modulo above.
    timing.frameIndex = timing.frameIndex + 1 > 2 ? 0 : timing.frameIndex + 1;
    renderer.characterBlinkStep();

    // A divisor of 0 counts as 1, that is, every frame. With 3, only every third frame reaches the
    // output below. Emulation runs every frame either way.
    const uint8_t divisor = frame.frameSkipDivisor ? frame.frameSkipDivisor : 1;
    frame.frameSkipCounter = static_cast<uint8_t>((frame.frameSkipCounter + 1) % divisor);
    if (frame.frameSkipCounter != 0) return;

    // Changes flagged during skipped frames build up and are all handled on the next drawn frame.
    if (video.paletteChanged) {
        video.paletteChanged = false;
        display.applyPaletteChange();
    }
    if (video.pcgChanged) {
        video.pcgChanged = false;
        video.propagatePcg();
    }
    if (video.renderNeeded) {
        video.renderNeeded = false;
        renderer.render();
    }
    if (video.borderChanged) {
        video.borderChanged = false;
        display.repaintBorder();
        video.presentPending = 2;
    }
    // The frame is presented and counted only when something asked for it: a border repaint,
    // redrawNow, or a pending request from elsewhere.
    if (video.presentPending != 0) {
        ++frame.presentedFrames;
        display.present();
        video.presentPending = 0;
    }
}

uint32_t Machine::rebaseCycleCount() {
    // The devices are told the elapsed count before the counter is zeroed, so they can move their
    // own times onto the new base. The caller gets that count back.
    const uint32_t elapsed = counters.cycleCount;
    fdc.rebaseClock(elapsed);
    systemPorts.rebaseMouseClock();
    counters.cycleCount = 0;
    return elapsed;
}

// ---------------------------------------------------------------- processor hooks

void Machine::stepThenApply(uint8_t value) { cpu.runChained(Z80<MachineBus>::kChainBusAction, value); }

uint8_t MachineBus::portRead(uint16_t port) { return machine_.portRead(port); }
void MachineBus::portWrite(uint16_t port, uint8_t value) { machine_.portWrite(port, value); }
void MachineBus::traceStep() { machine_.trace.step(); }
// stepThenApply passes its value to runChained together with kChainBusAction. The value given to
// this hook goes to the ROM switch.
void MachineBus::applyChainAction(uint8_t value) { machine_.systemPorts.applyRomSwitch(value); }

} // namespace kivrel
