// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/machine_controller.h"

#include "app/qt_host_keyboard.h"
#include "frontend/disk_files.h"
#include "frontend/host_input_devices.h"
#include "frontend/main_loop_logic.h"
#include "frontend/sound_startup.h"
#include "frontend/system_rom.h"
#include "frontend/user_interface.h"

namespace kivrel::app {

MachineController::MachineController(const ProgramFiles& files, Settings& settings,
                                     const ControllerServices& services, QObject* parent)
    : QObject(parent), files_(files), settings_(settings), services_(services),
      loop_(static_cast<FrameTarget&>(*this)) {
    // The session receives every service except sound, which stays in services_ for startSound and
    // stopSound.
    SessionServices s;
    s.ui = services.ui;
    s.fileDialogs = services.fileDialogs;
    s.diskDialog = services.diskDialog;
    s.archives = services.archives;
    s.display = services.display;
    s.keyboard = services.keyboard;
    s.inputs = services.inputs;
    session_ = std::make_unique<Session>(files_, settings_, s);
}

MachineController::~MachineController() {
    // The loop stops first, so no frame runs while the sound and session are torn down.
    loop_.stop();
    stopSound();
}

// ---------------------------------------------------------------- start-up and shutdown

bool MachineController::createMachine() {
    // The machine's own ROM when the user has one, else Kivrel's built-in ROM.
    SystemRomChoice rom = chooseSystemRom(files_, std::string(), session_->ui());
    // Without any ROM, no machine is created and the caller gets false.
    if (rom.source == SystemRomSource::None) return false;
    // Remembered so that withRomMark marks the title while the built-in ROM is in use.
    builtInRom_ = rom.source == SystemRomSource::BuiltIn;
    session_->createMachine(std::move(rom.image), readKanjiRom(files_, std::string()));
    // The previous speed starts equal to the current one, so previousCpuSpeed does nothing until
    // the speed has changed once.
    previousSpeed_ = machine().options().cpuSpeed;
    return true;
}

void MachineController::startSound() {
    if (!services_.sound) return;
    if (kivrel::startSound(machine(), *services_.sound, files_)) {
        soundStarted_ = true;
        // Sound that starts while emulation is paused is paused at once.
        if (!run_.running()) machine().pauseSound(true);
        return;
    }
    soundStarted_ = false;
    // A failure is reported only when the setting asks for it; either way the machine runs without
    // sound.
    if (settings_.dsFailAlert) session_->ui().showError(kSoundFailedMessage);
}

void MachineController::stopSound() {
    if (!session_->hasMachine() || !services_.sound) return;
    kivrel::stopSound(machine(), *services_.sound);
    soundStarted_ = false;
}

void MachineController::startFrames() {
    framesStarted_ = true;
    // The paste state and the run switch are brought up to date before the first frame.
    followPaste();
    endSwitch();
    loop_.start();
}

void MachineController::stopFrames() {
    framesStarted_ = false;
    loop_.stop();
}

std::string MachineController::withRomMark(std::string title) const {
    if (!builtInRom_) return title;
    // The mark goes before the second space, that is, after the first two words. For example, "AAA
    // BBB CCC" becomes "AAA BBB " plus the mark plus " CCC". With no second space, the find
    // returns npos and the mark is appended at the end.
    const std::size_t versionEnd = title.find(' ', title.find(' ') + 1);
    title.insert(versionEnd == std::string::npos ? title.size() : versionEnd,
                 std::string(" ") + kBuiltInRomMark);
    return title;
}

// ---------------------------------------------------------------- pause rule

void MachineController::pause(PauseReason reason) {
    // run_ reports whether the running state actually changed, and the side effects run only then.
    // The same holds for resume and endSwitch.
    if (run_.pause(reason)) emulationPaused();
}

void MachineController::resume(PauseReason reason) {
    if (run_.resume(reason)) emulationResumed();
}

bool MachineController::toggleUserPause() {
    userPaused() ? resume(PauseReason::User) : pause(PauseReason::User);
    return userPaused();
}

void MachineController::endSwitch() {
    if (run_.endSwitch()) emulationResumed();
}

void MachineController::emulationPaused() {
    if (!session_->hasMachine()) return;
    machine().pauseSound(true);
    if (services_.keyboard) services_.keyboard->unacquire();
    if (services_.inputs) services_.inputs->unacquire();
    // Held keys are released so that none stays pressed in the machine while input is away.
    machine().releaseKeys();
    Q_EMIT runningChanged(false);
}

void MachineController::emulationResumed() {
    if (!session_->hasMachine()) return;
    // Sound stays paused while the debugger holds the machine.
    machine().pauseSound(debuggerHold_);
    if (services_.keyboard) services_.keyboard->acquire();
    if (services_.inputs) services_.inputs->acquire();
    // Keys pressed while another window had them are not typed.
    machine().releaseKeys();
    // What was covered meanwhile is shown again.
    display().presentAll();
    // The loop may have stopped scheduling while paused, so it is woken here.
    loop_.wake();
    Q_EMIT runningChanged(true);
}

// ---------------------------------------------------------------- frames

bool MachineController::frameMayRun() {
    return framesStarted_ && run_.running();
}

bool MachineController::noWait() {
    // Frames the debugger holds still come at the usual pace, not as fast
    // as the host can turn them over.
    return !rewinding_ && !debuggerHold_ && (fastForward_ || machine().options().cpuSpeed == 0);
}

void MachineController::setFastForward(bool on) {
    fastForward_ = on;
    // Waking makes the change take effect without waiting for the pending frame.
    loop_.wake();
}

uint16_t MachineController::frameMilliseconds() {
    return machine().frameMilliseconds();
}

void MachineController::runFrame() {
    // While rewinding, each frame restores an earlier state instead of running the machine.
    if (rewinding_) {
        stepBack();
        return;
    }
    session_->runFrame();
    followPaste();
    // A state in the middle of a disk transfer is never kept (nor saved);
    // nor one the debugger held still, which the last one already is.
    if (!settings_.rewind || machine().diskBusy() || debuggerHold_) return;
    // Without waiting (NoWait, fast forward) frames come far faster than 60
    // a second: one state per 1/60 second of host time is kept, so that
    // keeping them costs those frames next to nothing.
    if (noWait() && sinceRecorded_.isValid() && sinceRecorded_.elapsed() < 16) return;
    // The timer restarts before the state is saved, so the 16 ms gap is measured between kept
    // states. recordedState_ is reused as the buffer each time.
    sinceRecorded_.start();
    machine().saveState(recordedState_);
    rewind_.record(recordedState_);
}

void MachineController::setDebuggerHold(bool held) {
    if (held == debuggerHold_) return;
    debuggerHold_ = held;
    // While paused, the sound is already paused, and emulationResumed reads debuggerHold_ when
    // resuming.
    if (run_.running()) machine().pauseSound(held);
}

void MachineController::setRewinding(bool on) {
    if (on == rewinding_) return;
    rewinding_ = on;
    DiskFiles& disks = session_->disks();
    if (on) {
        // Cleared so that the disks go back in only if at least one state was actually loaded.
        rewoundAny_ = false;
        // The drives' paths and user protection are remembered at the start, since loading states
        // empties the drives.
        rewindDisks_ = disks.paths();
        for (int drive = 0; drive < 2; ++drive)
            rewindProtect_[static_cast<size_t>(drive)] = machine().drive(drive).userProtect;
        machine().pauseSound(true);
    } else {
        // A state loaded leaves the drives empty: their disks go in again.
        if (rewoundAny_) {
            for (int drive = 0; drive < 2; ++drive) {
                const std::string& path = rewindDisks_[static_cast<size_t>(drive)];
                // A drive whose remembered path is empty, or whose disk fails to go back in, is
                // left ejected.
                if (path.empty() ||
                    !disks.insert(drive, path, rewindProtect_[static_cast<size_t>(drive)]))
                    disks.eject(drive);
            }
            // Keys held meanwhile are not typed.
            machine().releaseKeys();
            display().update();
        }
        // The sound resumes only if emulation is running.
        if (run_.running()) machine().pauseSound(false);
    }
    // noWait depends on rewinding_, so the loop is rescheduled with the new pacing.
    loop_.wake();
}

void MachineController::stepBack() {
    // Nothing happens once the recorded states run out.
    if (!rewind_.stepBack(rewindState_)) return;
    // What the machine wrote goes to the files before the drives are emptied.
    if (!rewoundAny_) session_->disks().syncWrites();
    rewoundAny_ = true;
    machine().loadState(rewindState_);
    display().update();
}

bool MachineController::secondElapsed(uint32_t milliseconds) {
    // A modal dialog holds the title.
    if (run_.paused(PauseReason::Dialog)) return false;
    // The clock rate is derived from the cycles counted and the milliseconds that actually passed.
    const uint32_t kilohertz = measuredKilohertz(machine().takeCycleCount(), milliseconds);
    const std::string title = withRomMark(titleText(settings_.dispFrame, settings_.dispClock,
                                                    session_->takePresentedFrames(), kilohertz,
                                                    machine().programCounter()));
    Q_EMIT titleChanged(QString::fromStdString(title));
    Q_EMIT secondTick();
    DisplaySurface& surface = display();
    // The countdown drops by one each tick and stays at 0 once there. For example, a countdown of
    // 3 ends the splash on the third tick.
    if (surface.splashCountdown != 0 && --surface.splashCountdown == 0) surface.endSplash();
    return true;
}

void MachineController::followPaste() {
    const bool exists = machine().pasteExists();
    const bool running = machine().pasteRunning();
    // The signal is emitted only when either flag changes.
    if (exists == pasteExists_ && running == pasteRunning_) return;
    pasteExists_ = exists;
    pasteRunning_ = running;
    Q_EMIT pasteChanged(exists, running);
}

// ---------------------------------------------------------------- verbs

void MachineController::reset() {
    machine().reset();
    // States recorded before the reset are dropped, so rewinding cannot cross it.
    rewind_.clear();
    display().update();
}

void MachineController::nmi() {
    machine().nmi();
}

void MachineController::setCpuSpeed(uint8_t speed) {
    const uint8_t before = machine().options().cpuSpeed;
    // The speed the machine actually accepted is read back, since it may differ from the one
    // requested.
    machine().setCpuSpeed(speed);
    const uint8_t now = machine().options().cpuSpeed;
    // The previous speed is updated only on a real change, so F7 swaps between the last two
    // speeds. For example, going from 2 to 4 makes 2 the previous speed; previousCpuSpeed then
    // sets 2 and makes 4 the previous one.
    if (now != before) previousSpeed_ = before;
    settings_.cpuSpeed = now;
    loop_.wake();
    Q_EMIT speedChanged(now);
}

void MachineController::previousCpuSpeed() {
    if (previousSpeed_ != machine().options().cpuSpeed) setCpuSpeed(previousSpeed_);
}

void MachineController::setExactCpu(bool exact) {
    // The setting and the machine's options are updated together; setFrameRate does the same.
    settings_.exactCpu = exact;
    MachineOptions options = machine().options();
    options.exactCpu = exact;
    machine().setOptions(options);
}

void MachineController::setFrameRate(uint8_t frameRate) {
    settings_.frameRate = frameRate;
    MachineOptions options = machine().options();
    options.frameRate = frameRate;
    machine().setOptions(options);
}

void MachineController::keyEvent(uint8_t machineKey, bool down) {
    if (services_.keyboard) services_.keyboard->keyEvent(machineKey, down);
}

void MachineController::toggleCapsLock() {
    machine().toggleCapsLock();
    // The setting mirrors the machine's state after the toggle rather than being flipped
    // separately.
    settings_.capsLock = machine().options().capsLock;
    display().update();
}

void MachineController::toggleKanaLock() {
    machine().toggleKanaLock();
    settings_.kanaLock = machine().options().kanaLock;
    display().update();
}

void MachineController::toggleNumLock() {
    // Unlike the other locks, Num Lock is not written to the settings.
    machine().setNumLock(!machine().numLock());
}

size_t MachineController::paste(const std::string& utf8) {
    // The machine reports how many characters it skipped.
    const size_t skipped = machine().paste(utf8);
    followPaste();
    return skipped;
}

void MachineController::togglePaste() {
    machine().togglePaste();
    followPaste();
}

bool MachineController::insertDisk(int drive, const std::string& path, bool protect) {
    return session_->disks().insert(drive, path, protect);
}

void MachineController::ejectDisk(int drive) {
    session_->disks().eject(drive);
}

void MachineController::toggleDiskProtect(int drive) {
    session_->disks().toggleProtect(drive);
}

bool MachineController::saveState(bool withDialog) {
    return session_->snapshots().saveSnapshot(withDialog);
}

MachineController::UndoPoint MachineController::undoPoint() {
    UndoPoint point;
    // A disk transfer under way is no state to come back to.
    if (machine().diskBusy()) return point;
    point.state = machine().saveState();
    point.disks = session_->disks().paths();
    for (int drive = 0; drive < 2; ++drive)
        point.protect[static_cast<size_t>(drive)] = machine().drive(drive).userProtect;
    return point;
}

bool MachineController::loadState(bool withDialog) {
    // Captured before loading, but kept only if the load succeeds, so a failed load leaves the
    // earlier undo point in place.
    UndoPoint before = undoPoint();
    const bool loaded = session_->snapshots().loadSnapshot(withDialog);
    // The play before a loaded state is no longer this machine's past.
    if (loaded) {
        rewind_.clear();
        beforeLoad_ = std::move(before);
    }
    // Also a failed load may have changed the machine (a reset).
    display().update();
    followPaste();
    if (loaded) Q_EMIT stateLoaded();
    return loaded;
}

bool MachineController::undoLoad() {
    if (beforeLoad_.state.empty() || machine().diskBusy()) return false;
    // The current state is captured so that undoing again returns here: undo works both ways.
    UndoPoint left = undoPoint();
    DiskFiles& disks = session_->disks();
    // What the machine wrote goes to the files before the drives are emptied.
    disks.syncWrites();
    // If the old state does not load, false is returned and beforeLoad_ is unchanged.
    if (machine().loadState(beforeLoad_.state) != StateLoad::Loaded) return false;
    for (int drive = 0; drive < 2; ++drive) {
        const size_t d = static_cast<size_t>(drive);
        const std::string& path = beforeLoad_.disks[d];
        // Disks go back as they were, with their user protection. A drive whose path is empty, or
        // whose disk fails to go in, is ejected.
        if (path.empty() || !disks.insert(drive, path, beforeLoad_.protect[d])) disks.eject(drive);
    }
    beforeLoad_ = std::move(left);
    // Keys held meanwhile are released, the recorded states are dropped and the display and paste
    // state are refreshed, as after loadState.
    machine().releaseKeys();
    rewind_.clear();
    display().update();
    followPaste();
    Q_EMIT stateLoaded();
    return true;
}

bool MachineController::toggleTrace() {
    // These verbs forward to the session's parts, passing the machine where the part needs it.
    return session_->trace().toggle(machine());
}

bool MachineController::togglePrinter() {
    return session_->printer().toggle();
}

void MachineController::writeDataOutput() {
    session_->dataOutput().write(machine().debug());
}

void MachineController::applySettings() {
    session_->applySettings();
}

void MachineController::redraw() {
    display().redrawNow();
}

} // namespace kivrel::app
