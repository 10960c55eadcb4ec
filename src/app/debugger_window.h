// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's debugger window: a window beside the main one (not
// modal) over one Debugger of the machine. It shows the registers, the
// disassembly around PC with the breakpoints, a memory dump, the stack and
// the watchpoints, and runs the machine on, steps it and stops it.
//
// The window is the session's frame runner: every frame of the program runs
// through Debugger::runFrame, so that while the debugger holds the machine
// the frames run nothing and the picture stays. A stop (a breakpoint, a
// watchpoint, a step's end) brings the window to the front with the stop's
// line selected.
//
// Its keys act only while it has the focus, so none is taken from the
// machine's keyboard: F5 runs on or stops, Ctrl+F11 steps into, Ctrl+F10
// over, Ctrl+Shift+F11 out, Ctrl+F8 runs to the selected line, Ctrl+F6 to
// the frame's end, Ctrl+F9 sets or removes a breakpoint on the selected line.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "debugger/debugger.h"
#include "frontend/session.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace kivrel::app {

class DisassemblyPane;
class MemoryPane;

class DebuggerWindow final : public QWidget, private FrameRunner {
    Q_OBJECT
  public:
    // Asks for a symbol file's path; empty when cancelled.
    using ChooseFile = std::function<std::string()>;

    DebuggerWindow(Session& session, ChooseFile chooseSymbolFile, QWidget* parent = nullptr);
    ~DebuggerWindow() override;

    debugger::Debugger& debugger() { return *debugger_; }

    // Shows every pane again from the machine.
    void refresh();
    // The window in front, its focus on the disassembly.
    void bringToFront();

    // ---- the commands of the buttons and keys ----
    void runOrPause();
    void stepInto();
    void stepOver();
    void stepOut();
    void runToCursor();
    void runToFrameEnd();
    void toggleBreakpointAtCursor();
    bool loadSymbols(const std::string& path);

    DisassemblyPane& disassembly() { return *disassembly_; }
    MemoryPane& memory() { return *memory_; }
    QLabel& status() { return *status_; }
    // The register's edit box ("AF", "BC" ..., "AF'", "I", "R").
    QLineEdit* registerBox(const QString& name) const;

  Q_SIGNALS:
    // The window gained or lost the activation (the pause rule's).
    void activationChanged(bool active);
    // The debugger began or stopped holding the machine.
    void holdChanged(bool held);

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    bool runMachineFrame() override;
    void stopped();
    void startedRunning();
    void showRegisters();
    void registerEdited();
    void showStack();
    void showWatchpoints();
    void addWatchpoint();
    void removeWatchpoint();
    void goToCode();
    void updateControls();

    Session& session_;
    ChooseFile chooseSymbolFile_;
    std::unique_ptr<debugger::Debugger> debugger_;
    bool stopQueued_ = false;
    bool held_ = false;

    DisassemblyPane* disassembly_ = nullptr;
    MemoryPane* memory_ = nullptr;
    QLineEdit* codeAddress_ = nullptr;
    QLineEdit* registers_[14] = {};
    QCheckBox* iff_ = nullptr;
    QCheckBox* halted_ = nullptr;
    QComboBox* im_ = nullptr;
    QLabel* flags_ = nullptr;
    QListWidget* stack_ = nullptr;
    QTreeWidget* watchpoints_ = nullptr;
    QLineEdit* watchRange_ = nullptr;
    QComboBox* watchAccess_ = nullptr;
    QComboBox* watchSpace_ = nullptr;
    QPushButton* runButton_ = nullptr;
    QPushButton* stepButtons_[5] = {};
    QLabel* status_ = nullptr;
    QTimer* liveTimer_ = nullptr;
};

} // namespace kivrel::app
