// SPDX-License-Identifier: GPL-3.0-or-later
// The emulation as the desktop program's window sees it: one object that
// owns the running machine with everything the front-end library keeps
// around it (the session), runs its frames on Qt's event loop, holds the
// pause rule and the sound, and offers the machine's verbs as slots. What
// happens is told through signals: the title once a second, the drives,
// the paste, a state loaded. The window never touches the machine.
//
// The pause rule: a menu, a modal dialog, a window move, an inactive or
// minimised window each hold the emulation (RunControl); while held the
// voices stop and the keyboard and mouse are given back, and when the last
// reason goes they come back and the whole picture is shown again.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/run_control.h"
#include "frontend/program_files.h"
#include "frontend/rewind_buffer.h"
#include "frontend/session.h"
#include "frontend/settings.h"

namespace kivrel {
class ArchiveExtractor;
class DiskFileDialog;
class DisplayHost;
class FileDialogs;
class HostInputDevices;
class SoundDevice;
class UserInterface;
} // namespace kivrel

namespace kivrel::app {

class QtHostKeyboard;

struct ControllerServices {
    UserInterface* ui = nullptr;
    FileDialogs* fileDialogs = nullptr;
    DiskFileDialog* diskDialog = nullptr;
    ArchiveExtractor* archives = nullptr;
    DisplayHost* display = nullptr;
    QtHostKeyboard* keyboard = nullptr;
    HostInputDevices* inputs = nullptr;
    SoundDevice* sound = nullptr;
};

class MachineController final : public QObject, private FrameTarget {
    Q_OBJECT

  public:
    static constexpr const char* kSoundFailedMessage =
        "サウンドの初期化に失敗しました。\nサウンド無しで継続します。";

    MachineController(const ProgramFiles& files, Settings& settings,
                      const ControllerServices& services, QObject* parent = nullptr);
    ~MachineController() override;

    // ---- start-up and shutdown ----
    // Reads the system ROM (the machine's own, else the built-in one) and
    // the kanji ROM and makes the machine; false when the ROM named could
    // not be read (its message shown).
    bool createMachine();
    // True when Kivrel's own ROM runs because no smcrom.dat was found.
    bool builtInRom() const { return builtInRom_; }
    // The sound on the device; a failure leaves the program silent (and is
    // told when DSFailAlert is set).
    void startSound();
    void stopSound();
    // The frames start running (the start-up is complete) or stop for good.
    void startFrames();
    void stopFrames();

    Session& session() { return *session_; }
    Machine& machine() { return session_->machine(); }
    DisplaySurface& display() { return session_->display(); }
    FrameLoop& loop() { return loop_; }
    Settings& settings() { return settings_; }
    UserInterface& ui() { return session_->ui(); }

    // One frame as the frame loop runs it (the tests drive frames so).
    void frame() { runFrame(); }

    // ---- the pause rule ----
    const RunControl& runControl() const { return run_; }
    uint8_t runState() const { return run_.runState(); }
    void pause(PauseReason reason);
    void resume(PauseReason reason);
    // The user's pause on or off; returns whether it is on afterwards.
    bool toggleUserPause();
    bool userPaused() const { return run_.paused(PauseReason::User); }
    // While on, frames run one after the other without waiting, at the
    // machine's own speed per frame (the fast-forward key held).
    void setFastForward(bool on);
    bool fastForward() const { return fastForward_; }
    // While on, each frame goes one recorded frame back instead of running
    // (the rewind key held): the states after the frames played are kept
    // while the Rewind setting is on (without waiting, one per 1/60 second),
    // and forgotten when the machine is reset or a state is loaded. The disks in the drives stay
    // in; what was written to them stays written. Sound is silent meanwhile.
    void setRewinding(bool on);
    bool rewinding() const { return rewinding_; }
    // The debugger holds the machine where it stopped: the frames run
    // nothing (at the usual pace, also without waiting), the voices are
    // silent and no rewind state is kept.
    void setDebuggerHold(bool held);
    bool debuggerHold() const { return debuggerHold_; }
    const RewindBuffer& rewindBuffer() const { return rewind_; }
    // A full-screen switch: neither pauses nor resumes take effect meanwhile.
    void beginSwitch() { run_.beginSwitch(); }
    void endSwitch();

    // "Kivrel v0.17 [内蔵ROM] - 60 fps ...": the built-in ROM's mark after the version.
    std::string withRomMark(std::string title) const;

  public Q_SLOTS:
    void reset();
    void nmi();
    // 4, 5, 6, 8, 10, 12 or 0 (NoWait); the speed before is remembered for F7.
    void setCpuSpeed(uint8_t speed);
    // Back to the speed before the last change (F7).
    void previousCpuSpeed();
    void setFrameRate(uint8_t frameRate);
    // The exact processor model or the default one; the program runs on
    // from the same registers.
    void setExactCpu(bool exact);
    void keyEvent(uint8_t machineKey, bool down);
    void toggleCapsLock();
    void toggleKanaLock();
    void toggleNumLock();
    // Returns the characters the machine cannot type, left out.
    size_t paste(const std::string& utf8);
    void togglePaste();
    // A disk from a file; false (nothing shown) when it could not be inserted.
    bool insertDisk(int drive, const std::string& path, bool protect);
    void ejectDisk(int drive);
    void toggleDiskProtect(int drive);
    bool saveState(bool withDialog);
    bool loadState(bool withDialog);
    // Puts back the machine as it was before the last state load, with the
    // disks it had then; the machine left is kept in its place, so a second
    // undo loads the state again. False when there is nothing to put back.
    bool undoLoad();
    bool canUndoLoad() const { return !beforeLoad_.state.empty(); }
    // The trace and printer capture switched; true when on afterwards.
    bool toggleTrace();
    bool togglePrinter();
    void writeDataOutput();
    // The settings changed (the settings sheet): the machine and the
    // picture follow them.
    void applySettings();
    // The whole picture rendered and shown at once (between frames).
    void redraw();

  Q_SIGNALS:
    // Once a second while frames run (and no dialog holds the title).
    void titleChanged(const QString& title);
    void secondTick();
    // A state was loaded: the drives hold the disks it names.
    void stateLoaded();
    void pasteChanged(bool exists, bool running);
    void speedChanged(uint8_t speed);
    // The emulation stopped or runs again (the pause rule).
    void runningChanged(bool running);

  private:
    // ---- FrameTarget ----
    bool frameMayRun() override;
    bool noWait() override;
    uint16_t frameMilliseconds() override;
    void runFrame() override;
    bool secondElapsed(uint32_t milliseconds) override;

    void stepBack();
    void emulationPaused();
    void emulationResumed();
    void followPaste();

    ProgramFiles files_;
    Settings& settings_;
    ControllerServices services_;
    std::unique_ptr<Session> session_;
    FrameLoop loop_;
    RunControl run_;
    bool builtInRom_ = false;
    bool fastForward_ = false;
    bool rewinding_ = false;
    bool debuggerHold_ = false;
    bool rewoundAny_ = false;
    // The drives' disks when the rewind began: they go in again at its end.
    std::array<std::string, 2> rewindDisks_;
    std::array<bool, 2> rewindProtect_{};
    RewindBuffer rewind_;
    QElapsedTimer sinceRecorded_;
    std::vector<uint8_t> rewindState_;
    std::vector<uint8_t> recordedState_; // the state recorded last, its memory kept
    // The machine and its drives as they were before the last state load.
    struct UndoPoint {
        std::vector<uint8_t> state; // empty: none
        std::array<std::string, 2> disks;
        std::array<bool, 2> protect{};
    };
    UndoPoint undoPoint();
    UndoPoint beforeLoad_;
    bool framesStarted_ = false;
    bool soundStarted_ = false;
    uint8_t previousSpeed_ = 4;
    bool pasteExists_ = false;
    bool pasteRunning_ = false;
};

} // namespace kivrel::app
