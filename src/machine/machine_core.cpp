// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine/machine_core.h"

#include "sound/wav_reader.h"

namespace kivrel {

template class Z80<MachineBus>;
template class Z80<MachineBus, Z80Model::Exact>;

MachineCore::MachineCore(const MachineServices& services)
    : services_(services),
      ownClock_(services.clock ? nullptr : std::make_unique<SystemHostClock>()),
      clock_(services.clock ? services.clock : ownClock_.get()) {
    updateFrameTiming(timing.frameMilliseconds);
}

MachineCore::~MachineCore() {
    releaseSound();
}

// ---------------------------------------------------------------- options

void MachineCore::setOptions(const MachineOptions& next) {
    const bool mouseBefore = options.joyKey1 >= JoystickPorts::kMouseJoystick ||
                             options.joyKey2 >= JoystickPorts::kMouseJoystick;
    const bool portsChanged = next.joyKey1 != options.joyKey1 || next.joyKey2 != options.joyKey2;
    options = next;
    if (options.frameRate < 1 || options.frameRate > 6) options.frameRate = 1;
    frame.frameSkipDivisor = options.frameRate;
    setCpuSpeed(options.cpuSpeed);
    options.cpuSpeed = timing.cpuSpeed;
    chooseCpuModel();
    psg.applySoundVolumes();
    mixer.setBeepLooping(options.beepMode);
    joysticks.updateMouseMode();
    // A mouse assigned to or taken from a port starts its protocol afresh.
    const bool mouseAfter = options.joyKey1 >= JoystickPorts::kMouseJoystick ||
                            options.joyKey2 >= JoystickPorts::kMouseJoystick;
    if (portsChanged && (mouseBefore || mouseAfter)) joysticks.resetMouseProtocol();
}

// ---------------------------------------------------------------- reset

void MachineCore::resetCpu() {
    random.seed(clock_->secondsNow());
    if (exactCpu_) {
        // The chip's own reset: AF and SP FFFF, interrupts off.
        exactCpu_->reset();
        cpu.state = exactCpu_->state;
    } else {
        cpu.reset();
    }
    cpu.state.r = static_cast<uint8_t>(random.next() & 0x7F);
    setRomEnabled(1);
}

void MachineCore::chooseCpuModel() {
    if (options.exactCpu == (exactCpu_ != nullptr)) return;
    if (!options.exactCpu) {
        exactCpu_.reset();
        return;
    }
    exactCpu_ = std::make_unique<ExactZ80>(bus, counters);
    exactCpu_->state = cpu.state;
    exactCpu_->settleLoadedState();
    exactCpu_->setTracing(cpu.tracing());
    exactCpu_->setWatchingMemory(debug_.watch.memory);
}

void MachineCore::triggerNmi() {
    if (exactCpu_)
        onExactCpu([](auto& x) { x.triggerNmi(); });
    else
        cpu.triggerNmi();
}

void MachineCore::setRomEnabled(uint8_t enabled) {
    systemPorts.state.romEnabled = enabled;
    memory.mapRom(enabled != 0);
}

void MachineCore::resetSystemPorts() {
    systemPorts.reset();
    beeper.reset();
    memory.mapRom(true);
}

bool MachineCore::loadSystemPorts(StateSource& source) {
    beeper.reset();
    const bool ok = systemPorts.load(source);
    memory.mapRom(systemPorts.state.romEnabled != 0);
    return ok;
}

void MachineCore::resetMachine() {
    abandonFrame();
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

void MachineCore::resetCommand() {
    // The video reset has put the palette back to its default colours and
    // requested a full redraw with re-decode; the colours are reloaded.
    resetMachine();
    crtc.restoreDefaultGeometry();
    redrawNow();
    systemPorts.markUserReset();
}

bool MachineCore::loadCpu(StateSource& source) {
    counters.lineCycles = 0;
    const bool loaded = loadBlock(source, cpu.state);
    // The block holds no MEMPTR, Q or second interrupt flip-flop: the exact
    // model takes IFF2 from IFF1 and starts the others afresh.
    if (exactCpu_) {
        exactCpu_->state = cpu.state;
        exactCpu_->settleLoadedState();
    }
    return loaded;
}

bool MachineCore::saveCpu(StateSink& sink) const {
    return saveBlock(sink, cpu.state);
}

// The memory block is RAM, CRAM, PCG and GRAM one after the other, read and
// written in place.
static_assert(MemoryMap::kRamSize + VideoMemory::kCramSize + VideoMemory::kPcgSize +
                  VideoMemory::kGramSize ==
              MachineCore::kMemoryBlockSize);

bool MachineCore::loadMemory(StateSource& source) {
    const std::array<std::span<uint8_t>, 4> parts{{{memory.ram(), MemoryMap::kRamSize},
                                                   {video.cram(), VideoMemory::kCramSize},
                                                   {video.pcg(), VideoMemory::kPcgSize},
                                                   {video.gram(), VideoMemory::kGramSize}}};
    return readBlock(source, parts);
}

bool MachineCore::saveMemory(StateSink& sink) const {
    const std::array<std::span<const uint8_t>, 4> parts{{{memory.ram(), MemoryMap::kRamSize},
                                                         {video.cram(), VideoMemory::kCramSize},
                                                         {video.pcg(), VideoMemory::kPcgSize},
                                                         {video.gram(), VideoMemory::kGramSize}}};
    return writeBlock(sink, parts);
}

bool MachineCore::loadMachine(StateSource& source) {
    abandonFrame();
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

bool MachineCore::saveMachine(StateSink& sink) const {
    return saveMemory(sink) && saveCpu(sink) && systemPorts.save(sink) && crtc.save(sink) &&
           video.save(sink) && psg.save(sink) && keyboard.save(sink) && fdc.save(sink);
}

// ---------------------------------------------------------------- speed and frames

void MachineCore::setCpuSpeed(uint8_t choice) {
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

void MachineCore::updateFrameTiming(uint16_t milliseconds) {
    timing.cyclesPerFrame = static_cast<uint32_t>(milliseconds) * timing.cyclesPerMillisecond;
    timing.visibleLines = FrameTiming::kVisibleLines;
    timing.totalLines = FrameTiming::kTotalLines;
    timing.cyclesPerLine = static_cast<uint16_t>(timing.cyclesPerFrame / FrameTiming::kTotalLines);
    timing.cyclesToBlank = static_cast<uint16_t>((timing.cyclesPerLine * 5u) / 8u);
}

bool MachineCore::runFrame() {
    if (frameCursor_.phase == FrameCursor::Phase::Idle) {
        startFrame();
        frameCursor_ = {};
        frameCursor_.phase = FrameCursor::Phase::Lines;
    }
    if (!runLines()) return false;
    frameCursor_ = {};
    endFrame();
    return showFrame();
}

void MachineCore::startFrame() {
    timing.frameMilliseconds = FrameTiming::kFrameLengthTable[timing.frameIndex % 3];
    updateFrameTiming(timing.frameMilliseconds);
    counters.frameStartCycles = counters.cycleCount;
    beeper.frameStart();
    keyboard.repeatStep();
    std::array<HostKeyEvent, kKeysPerFrame> events;
    size_t count = 0;
    while (count < events.size() && !keyQueue_.empty()) {
        events[count++] = keyQueue_.front();
        keyQueue_.pop_front();
    }
    keyMapper.applyEvents({events.data(), count});
    joysticks.poll();
}

bool MachineCore::runLines() {
    FrameCursor& at = frameCursor_;
    const uint16_t perLine = timing.cyclesPerLine;
    if (at.phase == FrameCursor::Phase::Lines) {
        for (; at.line < timing.totalLines; ++at.line) {
            if (at.line < timing.visibleLines) {
                if (!at.blankPart) {
                    systemPorts.inBlanking = 0;
                    if (!runSlice(timing.cyclesToBlank)) return false;
                    at.blankPart = true;
                }
                systemPorts.inBlanking = 1;
            }
            if (!runSlice(perLine)) return false;
            at.blankPart = false;
            counters.lineCycles = static_cast<uint16_t>(counters.lineCycles - perLine);
        }
        // The lines leave up to 261 cycles of the frame; run them so that a
        // frame takes cyclesPerFrame (plus the last slice's overshoot).
        // Cycles that devices charged beyond the budget are not taken from
        // the next frame.
        const uint32_t elapsed = counters.cycleCount - counters.frameStartCycles;
        at.rest = timing.cyclesPerFrame > elapsed ? timing.cyclesPerFrame - elapsed : 0;
        at.restTarget = 0;
        at.phase = FrameCursor::Phase::Rest;
    }
    for (;;) {
        if (at.restTarget == 0) {
            if (at.rest == 0) break;
            if (at.rest >= 65536) {
                at.restTarget = 65535;
                at.rest -= 65535;
            } else {
                at.restTarget = static_cast<uint16_t>(at.rest);
                at.rest = 0;
            }
        }
        if (!runSlice(at.restTarget)) return false;
        counters.lineCycles = static_cast<uint16_t>(counters.lineCycles - at.restTarget);
        at.restTarget = 0;
    }

    // The frame interrupt is not remembered when interrupts are disabled.
    if (cpu.state.interruptsEnabled() && systemPorts.state.frameIrqEnable) {
        if (exactCpu_)
            onExactCpu([](auto& x) { x.acceptInterrupt(); });
        else
            cpu.acceptInterrupt();
    }
    return true;
}

// A slice one instruction at a time, for the debug observer: the same
// instructions as the processor's own slice loop runs, with the observer
// asked before each. A slice the observer stopped goes on at the next call
// without looking at interrupts again, as an unstopped slice would.
bool MachineCore::runSliceStepped() {
    FrameCursor& at = frameCursor_;
    if (!at.sliceStarted) {
        if (exactCpu_)
            onExactCpu([](auto& x) { x.startSlice(); });
        else
            cpu.startSlice();
        at.sliceStarted = true;
        at.sliceRanOne = false;
    }
    auto busActionPending = [this] {
        return exactCpu_ ? exactCpu_->busActionPending() : cpu.busActionPending();
    };
    while (!at.sliceRanOne || counters.lineCycles < counters.runTarget || busActionPending()) {
        if (DebugObserver* observer = debug_.observer) {
            if (observer->beforeInstruction()) return false;
        }
        debug_.stopAfterInstruction = false;
        if (exactCpu_)
            onExactCpu([](auto& x) { x.stepInstruction(); });
        else
            cpu.stepInstruction();
        at.sliceRanOne = true;
        if (debug_.stopAfterInstruction) {
            // A slice completed by this instruction ends at the next call.
            debug_.stopAfterInstruction = false;
            return false;
        }
    }
    at.sliceStarted = false;
    return true;
}

void MachineCore::observe(DebugObserver* observer, DebugWatch watch) {
    debug_.observer = observer;
    debug_.watch = observer ? watch : DebugWatch{};
    cpu.setWatchingMemory(debug_.watch.memory);
    if (exactCpu_) exactCpu_->setWatchingMemory(debug_.watch.memory);
}

void MachineCore::endFrame() {
    crtc.cursorBlinkStep();
    beeper.frameEnd(timing.cyclesPerFrame);
    fdc.endFrame();
    timing.frameIndex = timing.frameIndex + 1 > 2 ? 0 : timing.frameIndex + 1;
    renderer.characterBlinkStep();
}

bool MachineCore::showFrame() {
    const uint8_t divisor = frame.frameSkipDivisor ? frame.frameSkipDivisor : 1;
    frame.frameSkipCounter = static_cast<uint8_t>((frame.frameSkipCounter + 1) % divisor);
    if (frame.frameSkipCounter != 0) return false;
    if (video.pcgChanged) {
        video.pcgChanged = false;
        video.propagatePcg();
    }
    if (video.renderNeeded) {
        video.renderNeeded = false;
        renderer.render();
    }
    return true;
}

void MachineCore::redrawNow() {
    if (video.pcgChanged) {
        video.pcgChanged = false;
        video.propagatePcg();
    }
    video.renderNeeded = false;
    renderer.render();
    picture.markWhole();
}

// ---------------------------------------------------------------- host input

void MachineCore::queueKey(uint8_t key, bool down) {
    if (key == 0) return;
    if (keyQueue_.size() >= kKeyQueueLimit) keyQueue_.pop_front();
    keyQueue_.push_back({key, down});
}

void MachineCore::releaseKeys() {
    keyQueue_.clear();
    keyMapper.releaseAll();
}

// ---------------------------------------------------------------- sound

namespace {
constexpr int kSeekVoice = 5;
constexpr int kReadWriteVoice = 6;

// A disk sound's voice from its WAV bytes; no bytes leave the voice absent.
bool createEffect(SoundVoices& voices, int voice, std::span<const uint8_t> file, bool& damaged) {
    if (file.empty()) return true;
    WavSound sound;
    if (!parseWav(file, sound)) {
        damaged = true;
        return false;
    }
    return voices.createVoice(voice, sound.format, sound.data.data(), sound.data.size());
}
} // namespace

SoundStartResult MachineCore::startSound(const DiskSounds& effects) {
    releaseSound();
    // The noise table comes from the generator's starting state, as the
    // sound is started once at power-on before any reset has seeded it.
    ProgramRandom noiseRandom;
    if (!psg.createBuffers(noiseRandom) || !beeper.createBuffer()) {
        releaseSound();
        return SoundStartResult::Failed;
    }
    mixer.setBeepLooping(options.beepMode);
    for (int v = 0; v < SoundVoices::kVoiceCount; ++v) {
        bool ok;
        bool damaged = false;
        switch (v) {
        case kSeekVoice: ok = createEffect(mixer, v, effects.seek, damaged); break;
        case kReadWriteVoice: ok = createEffect(mixer, v, effects.readWrite, damaged); break;
        case 4:
        case 7:
            ok = mixer.createVoice(v, VoiceFormat::common(), nullptr, Beeper::kBlockSamples);
            break;
        default:
            ok = mixer.createVoice(v, VoiceFormat::common(), Psg::kToneWave.data(),
                                   Psg::kToneWave.size());
            break;
        }
        if (!ok) {
            releaseSound();
            if (!damaged) return SoundStartResult::Failed;
            return v == kSeekVoice ? SoundStartResult::DamagedSeekSound
                                   : SoundStartResult::DamagedReadWriteSound;
        }
    }
    // The new voices take the levels the options give.
    psg.applySoundVolumes();
    return SoundStartResult::Started;
}

void MachineCore::releaseSound() {
    mixer.releaseVoices();
    psg.releaseBuffers();
    beeper.releaseBuffer();
}

void MachineCore::pauseVoices() {
    mixer.pauseVoices();
}

uint8_t MachineCore::voicesToResume() const {
    const PsgState& s = psg.state;
    uint8_t mask = 0;
    for (int v = 0; v < 7; ++v)
        if (s.voiceSlot(v) != PsgState::kSilent) mask |= static_cast<uint8_t>(1u << v);
    if (s.beepActive != PsgState::kSilent) mask |= 1u << 7;
    return mask;
}

void MachineCore::resumeVoices() {
    mixer.setBeepLooping(options.beepMode);
    mixer.resumeVoices(voicesToResume());
}

uint32_t MachineCore::rebaseCycleCount() {
    const uint32_t elapsed = counters.cycleCount;
    fdc.rebaseClock(elapsed);
    joysticks.rebaseMouseClock();
    counters.cycleCount = 0;
    return elapsed;
}

// ---------------------------------------------------------------- processor hooks

void MachineCore::driveIndicator(int drive, bool on) {
    driveLamps_[static_cast<size_t>(drive & 1)] = on;
}

void MachineCore::stepThenApply(uint8_t value) {
    // Called from inside the running model's OUT: the action waits for the
    // instruction that follows.
    if (exactCpu_)
        exactCpu_->deferBusAction(value);
    else
        cpu.runChained(Z80<MachineBus>::kChainBusAction, value);
}

uint8_t MachineBus::portRead(uint16_t port) {
    const uint8_t value = machine_.portBus.read(port);
    if (KIVREL_UNLIKELY(machine_.debugHooks().watch.ports))
        machine_.watchedPortAccess(port, value, false);
    return value;
}
void MachineBus::portWrite(uint16_t port, uint8_t value) {
    if (KIVREL_UNLIKELY(machine_.debugHooks().watch.ports))
        machine_.watchedPortAccess(port, value, true);
    machine_.portBus.write(port, value);
}
void MachineBus::memoryRead(uint16_t address, uint8_t value) {
    machine_.watchedMemoryAccess(address, value, false);
}
void MachineBus::memoryWrite(uint16_t address, uint8_t value) {
    machine_.watchedMemoryAccess(address, value, true);
}
void MachineBus::traceStep() {
    machine_.trace.step();
}
void MachineBus::applyChainAction(uint8_t value) {
    machine_.setRomEnabled(SystemPorts::romEnabledAfterSwitch(value));
}

// ---------------------------------------------------------------- the trace's view

std::span<const uint8_t> MachineCore::DebugAccess::cram() const {
    return {machine_.video.cram(), VideoMemory::kCramSize};
}
std::span<const uint8_t> MachineCore::DebugAccess::pcg() const {
    return {machine_.video.pcg(), VideoMemory::kPcgSize};
}
std::span<const uint8_t> MachineCore::DebugAccess::gram() const {
    return {machine_.video.gram(), VideoMemory::kGramSize};
}

} // namespace kivrel
