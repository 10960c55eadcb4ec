// SPDX-License-Identifier: GPL-3.0-or-later
// The menu commands: one table from command id to whether the command runs
// with the emulation paused and what it does.
#include "app/commands.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <algorithm>
#include <array>

#include "app/actions.h"
#include "app/command_ids.h"
#include "app/debugger_window.h"
#include "app/dialogs/about_box.h"
#include "app/dialogs/debug_windows.h"
#include "app/dialogs/key_help_window.h"
#include "app/dialogs/settings_sheet.h"
#include "app/disk_menus.h"
#include "app/key_help.h"
#include "app/machine_controller.h"
#include "app/main_window.h"
#include "app/picture_widget.h"
#include "app/qt_host_services.h"
#include "app/qt_input_devices.h"
#include "app/window_control.h"
#include "app/window_layout.h"
#include "frontend/disk_files.h"
#include "frontend/file_dialogs.h"
#include "frontend/png_writer.h"
#include "frontend/program_files.h"
#include "frontend/screenshot.h"
#include "frontend/snapshot_file.h"
#include "host/host_key_codes.h"

namespace kivrel::app {

namespace {

using Action = void (*)(CommandRouter&, const CommandRouter::Parts&, int id);

// One row of the command table covers the ids first to last, both included. When paused is set,
// handleCommand wraps the call in modalStarted and modalEnded, and commandPauses reports true for
// every id in the range.
struct Command {
    int first;
    int last;
    bool paused;
    Action action; // null: nothing (yet) for these ids
};

void resetCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    p.controller.reset();
}
void nmiCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    p.controller.nmi();
}
void pauseCommand(CommandRouter& r, const CommandRouter::Parts&, int) {
    r.togglePause();
}
// The message shows only when the save succeeds. saveSlot and loadSlot pass false instead, after
// pointing the snapshot path at the slot's file.
void saveStateCommand(CommandRouter& r, const CommandRouter::Parts& p, int) {
    if (p.controller.saveState(true))
        r.notify(QString::fromUtf8(CommandRouter::kStateSavedMessage));
}
void loadStateCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    p.controller.loadState(true);
}

// The settings are copied before the sheet opens, so each change can be found by comparing
// afterwards; only what changed is redone.
void settingsCommand(CommandRouter& router, const CommandRouter::Parts& p, int) {
    Settings& s = p.settings;
    const Settings before = s;
    SettingsSheet sheet(s, &p.mainWindow, &p.inputs, hostKeyCommands(p.mainWindow.actions()));
    sheet.exec();
    // This runs after every close of the sheet, whether it was accepted or not.
    p.controller.applySettings();
    // The user's keys are laid over the actions again only when the key map changed.
    if (s.hostKeys != before.hostKeys) p.mainWindow.actions().applyUserKeys(s.hostKeys);
    // OK writes the settings file at once, as the exit does.
    if (sheet.accepted() && router.writeSettingsFile) router.writeSettingsFile();
    DisplaySurface& display = p.controller.display();
    // A change to the border display repaints the border and redraws the picture at once, without
    // waiting for the next frame.
    if (s.dispLed != before.dispLed) {
        display.repaintBorder();
        p.controller.redraw();
    }
    // The history menu is rebuilt when the choice between disk titles and file names changes.
    if (s.useDiskTitle != before.useDiskTitle) p.disks.refreshHistoryMenu();
    // The drawing surfaces are made again when their format or layout
    // changed (they hold no other state here).
    if (s.surfMemory != before.surfMemory || s.mode256 != before.mode256 ||
        s.fullMode != before.fullMode || s.line400 != before.line400)
        p.window.switchScreenMode(display.fullScreen);
}

// The table row for this id is not paused, so this modalStarted is the only one, and no modalEnded
// follows because the window closes.
void saveAndExitCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    // The program ends also when the state could not be saved; the message
    // of the failed save has said so, and the next start restores nothing.
    p.window.modalStarted();
    p.controller.session().snapshots().saveAndExit(p.autosavePath);
    p.mainWindow.close();
}

void exitCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    p.mainWindow.close();
}
void fullScreenCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    p.window.switchScreenMode(!p.controller.display().fullScreen);
}
// Example: kWindowScale1 (40027) gives scale 1 and kWindowScale3 (40029) gives 3.
void windowScaleCommand(CommandRouter&, const CommandRouter::Parts& p, int id) {
    p.window.setWindowScale(id - kWindowScale1 + 1);
}
void scalingCommand(CommandRouter&, const CommandRouter::Parts& p, int id) {
    p.window.setAspectScale(id == kScalingAspect);
}

// Each drive's id has its own table row that leads here, so testing for drive A's id is enough:
// anything else is drive B.
void openDiskCommand(CommandRouter&, const CommandRouter::Parts& p, int id) {
    p.disks.chooseDiskFile(id == kDriveAOpen ? 0 : 1);
}
void ejectCommand(CommandRouter&, const CommandRouter::Parts& p, int id) {
    p.disks.eject(id == kDriveAEject ? 0 : 1);
}
void protectCommand(CommandRouter&, const CommandRouter::Parts& p, int id) {
    p.disks.protect(id == kDriveAProtect ? 0 : 1);
}
// The raw id is passed on, and the disk menus decode it. Example: 40043 is history entry
// (40043-40040)/2 = 1, drive 40043%2 = 1.
void historyCommand(CommandRouter&, const CommandRouter::Parts& p, int id) {
    p.disks.insertFromHistory(id);
}

// All seven port items, 40070 to 40076, reach this through one table row.
void joystickCommand(CommandRouter& r, const CommandRouter::Parts&, int id) {
    r.assignJoystick(id);
}

// The controller reports how many characters it could not paste; any count above zero shows an
// error that includes the count.
void pasteCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    QtClipboard clipboard;
    std::string text;
    // A failed read pastes an empty text rather than whatever the string might hold.
    if (!clipboard.readText(text)) text.clear();
    if (const size_t skipped = p.controller.paste(text); skipped != 0)
        p.ui.showError(std::string(CommandRouter::kPasteSkippedMessage) + std::to_string(skipped) +
                       "文字");
}
void pasteStopCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    p.controller.togglePaste();
}

// kScreenshot and kScreenshotRealSize share this; only the real-size id passes true.
void screenshotCommand(CommandRouter& r, const CommandRouter::Parts&, int id) {
    r.saveScreenshot(id == kScreenshotRealSize);
}
void quickScreenshotCommand(CommandRouter& r, const CommandRouter::Parts&, int) {
    r.quickScreenshot();
}

// The setting is flipped in place and the check mark is set from it, so the two cannot drift
// apart.
void clockDisplayCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    bool& on = p.settings.dispClock;
    on = !on;
    p.mainWindow.actions().setChecked(kClockDisplay, on);
}

void frameDisplayCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    bool& on = p.settings.dispFrame;
    on = !on;
    p.mainWindow.actions().setChecked(kFrameDisplay, on);
}

void dataOutputCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    p.controller.writeDataOutput();
}

// toggleTrace returns the new state, and the check mark takes it from there.
void traceCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    p.mainWindow.actions().setChecked(kTraceOutput, p.controller.toggleTrace());
}

void printerCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    p.mainWindow.actions().setChecked(kPrinterOutput, p.controller.togglePrinter());
}

// The window runs modally with exec, and the row for this id is paused, so the emulation is held
// until it closes.
void memoryDumpCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    Session& session = p.controller.session();
    MemoryDumpWindow window(session.machine().debug(), session.debugViews(), &p.mainWindow);
    window.exec();
}

// The listing opens at the machine's current program counter.
void disassemblyCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    Session& session = p.controller.session();
    DisassemblyWindow window(session.machine().debug(), session.debugViews(),
                             session.machine().programCounter(), &p.mainWindow);
    window.exec();
}

// The option is read again after the change, so the check mark shows the model that actually took
// effect.
void exactCpuCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    p.controller.setExactCpu(!p.controller.machine().options().exactCpu);
    p.mainWindow.actions().setChecked(kExactCpu, p.controller.machine().options().exactCpu);
}

// The debugger is not modal and its row is not paused; the window holds the machine itself through
// its holdChanged signal.
void debuggerCommand(CommandRouter& r, const CommandRouter::Parts&, int) {
    r.openDebugger();
}

void aboutCommand(CommandRouter& r, const CommandRouter::Parts& p, int) {
    AboutBox box(&p.mainWindow, r.builtInRom, p.controller.machine().options().exactCpu);
    box.exec();
}

void keyHelpCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    // The entries are built from the actions' current keys, so keys the user remapped are the ones
    // shown.
    KeyHelpWindow window(keyHelpEntries(p.mainWindow.actions()), &p.mainWindow);
    window.exec();
}

// The menu bar's first menu opens, its neighbours a cursor key away; in full
// screen, where the menu bar is hidden, the full pop-up.
void openMenusCommand(CommandRouter&, const CommandRouter::Parts& p, int) {
    // The menu bar is hidden in full screen, so the full pop-up stands in for it.
    if (p.controller.display().fullScreen) {
        p.window.openFullPopup();
        return;
    }
    QMenuBar* bar = p.mainWindow.menuBar();
    // Making the first menu the active action opens it; a bar with no menus is left alone.
    if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().first());
}

// Quick save and quick load use the zero-based current slot kept in the settings.
void quickSaveCommand(CommandRouter& r, const CommandRouter::Parts& p, int) {
    r.saveSlot(p.settings.stateSlot);
}
void quickLoadCommand(CommandRouter& r, const CommandRouter::Parts& p, int) {
    r.loadSlot(p.settings.stateSlot);
}
// The message shows only when there was a load to undo and the undo succeeded.
void undoLoadCommand(CommandRouter& r, const CommandRouter::Parts& p, int) {
    if (p.controller.undoLoad()) r.notify(QString::fromUtf8(CommandRouter::kLoadUndoneMessage));
}
// Example: 40220 is slot index 0, which the messages and file name show as slot 1.
void slotSaveCommand(CommandRouter& r, const CommandRouter::Parts&, int id) {
    r.saveSlot(id - kSlotSaveFirst);
}
void slotLoadCommand(CommandRouter& r, const CommandRouter::Parts&, int id) {
    r.loadSlot(id - kSlotLoadFirst);
}

// handleCommand deals with the speed and frame-rate ranges itself before it looks at the action,
// so these bodies are not reached through it.
void speedCommand(CommandRouter&, const CommandRouter::Parts&, int) {}
void frameRateCommand(CommandRouter&, const CommandRouter::Parts&, int) {}

// The ranges do not overlap, so findCommand's choice of the first matching row does not depend on
// order. Ids with no row, such as the menu-bar ids or the debug pop-up ids, are ignored by
// handleCommand, and commandPauses returns false for them.
constexpr Command kCommands[] = {
    {kReset, kReset, true, resetCommand},
    {kNmiReset, kNmiReset, false, nmiCommand},
    {kPause, kPause, false, pauseCommand},
    {kSaveState, kSaveState, true, saveStateCommand},
    {kLoadState, kLoadState, true, loadStateCommand},
    // A load may ask for a disk the state names.
    {kQuickSave, kQuickSave, false, quickSaveCommand},
    {kQuickLoad, kQuickLoad, true, quickLoadCommand},
    {kUndoLoad, kUndoLoad, true, undoLoadCommand},
    {kSlotSaveFirst, kSlotSaveLast, false, slotSaveCommand},
    {kSlotLoadFirst, kSlotLoadLast, true, slotLoadCommand},
    {kSettings, kSettings, true, settingsCommand},
    {kSaveAndExit, kSaveAndExit, false, saveAndExitCommand},
    {kExit, kExit, false, exitCommand},
    {kFullScreen, kFullScreen, true, fullScreenCommand},
    {kFrameRate1, kFrameRate6, false, frameRateCommand}, // CommandRouter::setFrameRate
    {kWindowScale1, kWindowScale3, false, windowScaleCommand},
    {kScalingInteger, kScalingAspect, false, scalingCommand},
    {kDriveALabel, kDriveALabel, false, nullptr},
    {kDriveBLabel, kDriveBLabel, false, nullptr},
    {kDriveAOpen, kDriveAOpen, true, openDiskCommand},
    {kDriveBOpen, kDriveBOpen, true, openDiskCommand},
    {kDriveAEject, kDriveAEject, false, ejectCommand},
    {kDriveBEject, kDriveBEject, false, ejectCommand},
    {kDriveAProtect, kDriveAProtect, false, protectCommand},
    {kDriveBProtect, kDriveBProtect, false, protectCommand},
    {kHistoryFirst, kHistoryLast, true, historyCommand},
    {kJoy1Joystick1, kJoy2Mouse, false, joystickCommand},
    {kPaste, kPaste, false, pasteCommand},
    {kPasteStop, kPasteStop, false, pasteStopCommand},
    {kSpeed4, kSpeedNoWait, false, speedCommand}, // CommandRouter::setCpuSpeedFromMenu
    {kExactCpu, kExactCpu, false, exactCpuCommand},
    {kScreenshot, kScreenshotRealSize, true, screenshotCommand},
    {kQuickScreenshot, kQuickScreenshot, false, quickScreenshotCommand},
    {kClockDisplay, kClockDisplay, false, clockDisplayCommand},
    {kFrameDisplay, kFrameDisplay, false, frameDisplayCommand},
    {kDataOutput, kDataOutput, false, dataOutputCommand},
    {kTraceOutput, kTraceOutput, false, traceCommand},
    {kPrinterOutput, kPrinterOutput, false, printerCommand},
    {kMemoryDump, kMemoryDump, true, memoryDumpCommand},
    {kDisassembly, kDisassembly, true, disassemblyCommand},
    {kDebugger, kDebugger, false, debuggerCommand},
    {kKeyHelp, kKeyHelp, true, keyHelpCommand},
    // The menus hold the emulation themselves while they are open.
    {kOpenMenus, kOpenMenus, false, openMenusCommand},
    {kAbout, kAbout, true, aboutCommand},
};

// A linear search over the table, returning null for an id in no range.
const Command* findCommand(int id) {
    for (const Command& c : kCommands)
        if (id >= c.first && id <= c.last) return &c;
    return nullptr;
}

} // namespace

CommandRouter::CommandRouter(const Parts& parts, QObject* parent) : QObject(parent), p_(parts) {}

CommandRouter::~CommandRouter() = default;

// The debugger window is made on the first call and kept by the router afterwards; later calls
// only bring the same window to the front.
DebuggerWindow& CommandRouter::openDebugger() {
    if (!debugger_) {
        // The symbol chooser returns an empty string when the dialog is cancelled.
        auto chooseSymbols = [this]() -> std::string {
            FileDialogRequest request;
            request.title = "シンボル読込";
            request.filters = {{"シンボル (*.lbl;*.sym;*.txt)", "*.lbl;*.sym;*.txt"},
                               {"すべてのファイル (*.*)", "*.*"}};
            // The file dialog is bracketed by modalStarted and modalEnded, so the emulation stays
            // held while it is open.
            p_.window.modalStarted();
            const FileDialogResult result = p_.fileDialogs.openFile(request);
            p_.window.modalEnded();
            return result.accepted ? result.path : std::string();
        };
        debugger_ = std::make_unique<DebuggerWindow>(p_.controller.session(), chooseSymbols,
                                                     &p_.mainWindow);
        // Activation changes reach the window control, and the window's hold requests reach the
        // controller, which keeps the machine stopped.
        connect(debugger_.get(), &DebuggerWindow::activationChanged, &p_.window,
                &WindowControl::windowActivated);
        connect(debugger_.get(), &DebuggerWindow::holdChanged, &p_.controller,
                &MachineController::setDebuggerHold);
    }
    debugger_->bringToFront();
    return *debugger_;
}

// False for ids with no table row.
bool CommandRouter::commandPauses(int id) {
    const Command* command = findCommand(id);
    return command && command->paused;
}

// Commands are dropped while the run control is switching, and ids with no row are dropped too.
void CommandRouter::handleCommand(int id) {
    if (p_.controller.runControl().switching()) return;
    const Command* command = findCommand(id);
    if (!command) return;
    if (command->paused) p_.window.modalStarted();
    if (id >= kFrameRate1 && id <= kFrameRate6) {
        setFrameRate(id);
    } else if (id >= kSpeed4 && id <= kSpeedNoWait) {
        // Indexed by the id's offset from kSpeed4. Example: 40083 is index 3, which is 8 MHz;
        // 40086 gives 0, which speedChanged shows as NoWait.
        static constexpr std::array<uint8_t, 7> kSpeeds{4, 5, 6, 8, 10, 12, 0};
        const uint8_t choice = kSpeeds[static_cast<size_t>(id - kSpeed4)];
        // The speed is set only when it differs, but the check marks are refreshed either way, so
        // they always match the speed in effect.
        if (p_.controller.machine().options().cpuSpeed != choice) setCpuSpeedFromMenu(choice);
        checkSpeedItem();
    } else if (command->action) {
        command->action(*this, p_, id);
    }
    if (command->paused) p_.window.modalEnded();
}

// Example: id 40023 gives frame rate 40023-40021+1 = 3. The old item is unchecked first; choosing
// the item already checked changes nothing but checks it again.
void CommandRouter::setFrameRate(int id) {
    ActionSet& actions = p_.mainWindow.actions();
    if (id != frameRateItem_) {
        actions.setChecked(frameRateItem_, false);
        p_.controller.setFrameRate(static_cast<uint8_t>(id - kFrameRate1 + 1));
        frameRateItem_ = id;
    }
    actions.setChecked(frameRateItem_, true);
}

void CommandRouter::setCpuSpeedFromMenu(uint8_t choice) {
    p_.controller.setCpuSpeed(choice);
    checkSpeedItem();
}

// ---------------------------------------------------------------- menu states

void CommandRouter::setupMenuStates() {
    // This has to run after the actions exist, since every step sets their states from the
    // settings.
    Settings& s = p_.settings;
    ActionSet& actions = p_.mainWindow.actions();
    // A frame rate outside 1 to 6 is reset to 1 and written back to the settings. Example:
    // frameRate 4 checks item 40021-1+4 = 40024.
    if (s.frameRate < 1 || s.frameRate > 6) s.frameRate = 1;
    frameRateItem_ = kFrameRate1 - 1 + s.frameRate;
    actions.setChecked(frameRateItem_, true);
    actions.setChecked(kClockDisplay, s.dispClock);
    actions.setChecked(kFrameDisplay, s.dispFrame);
    checkJoystickItems();
    // When more than one mouse mode is set, port 2's machine mouse wins, then port 1's mouse
    // joystick, then port 2's. The chosen item becomes lastMouseItem_, which the F12 key returns
    // to.
    bool mouse = true;
    if (s.joyKey2 == 4)
        lastMouseItem_ = kJoy2Mouse;
    else if (s.joyKey1 == 3)
        lastMouseItem_ = kJoy1MouseJoystick;
    else if (s.joyKey2 == 3)
        lastMouseItem_ = kJoy2MouseJoystick;
    else
        mouse = false;
    // A mouse mode takes the mouse while the emulation runs.
    p_.inputs.setMouseExclusive(mouse);
    enableJoystickItems();
    checkSpeedItem();
    actions.setChecked(kExactCpu, p_.controller.machine().options().exactCpu);
    // At start there is nothing to stop, so the paste-stop item is disabled.
    pasteChanged(false, false);
    actions.setChecked(kFullScreen, p_.controller.display().fullScreen);
    p_.window.followScreen();
    p_.window.setAspectScale(s.aspectScale);
}

// The table follows the id order from kSpeed4, and 0 stands for NoWait. A speed not in the table
// leaves every item unchecked.
void CommandRouter::checkSpeedItem() {
    static constexpr uint8_t kSpeeds[] = {4, 5, 6, 8, 10, 12, 0};
    const uint8_t speed = p_.controller.machine().options().cpuSpeed;
    for (int i = 0; i < 7; ++i)
        p_.mainWindow.actions().setChecked(kSpeed4 + i, speed == kSpeeds[i]);
}

// Port values: 0 is none, 1 and 2 are the host joysticks, 3 is the mouse as a joystick, and 4, on
// port 2 only, is the machine's mouse.
void CommandRouter::checkJoystickItems() {
    const Settings& s = p_.settings;
    ActionSet& actions = p_.mainWindow.actions();
    actions.setChecked(kJoy1Joystick1, s.joyKey1 == 1);
    actions.setChecked(kJoy1Joystick2, s.joyKey1 == 2);
    actions.setChecked(kJoy1MouseJoystick, s.joyKey1 == 3);
    actions.setChecked(kJoy2Joystick1, s.joyKey2 == 1);
    actions.setChecked(kJoy2Joystick2, s.joyKey2 == 2);
    actions.setChecked(kJoy2MouseJoystick, s.joyKey2 == 3);
    actions.setChecked(kJoy2Mouse, s.joyKey2 == 4);
}

// Host joystick 0 enables the Joystick1 item on both ports, and joystick 1 enables the Joystick2
// items; the mouse items are never disabled here.
void CommandRouter::enableJoystickItems() {
    ActionSet& actions = p_.mainWindow.actions();
    for (int joystick = 0; joystick < 2; ++joystick) {
        const bool present = p_.inputs.joystickPresent(joystick);
        actions.setEnabled(joystick == 0 ? kJoy1Joystick1 : kJoy1Joystick2, present);
        actions.setEnabled(joystick == 0 ? kJoy2Joystick1 : kJoy2Joystick2, present);
    }
}

// The text changes only while a paste exists; it shows stop while the paste runs and resume while
// it is held.
void CommandRouter::pasteChanged(bool exists, bool running) {
    ActionSet& actions = p_.mainWindow.actions();
    if (exists)
        actions.setText(kPasteStop, running ? QStringLiteral("貼り付け停止(&S)")
                                            : QStringLiteral("貼り付け再開(&S)"));
    actions.setEnabled(kPasteStop, exists);
}

// The states refreshed here can change without any command, so they are brought up to date each
// time a menu opens.
void CommandRouter::menusOpening() {
    p_.mainWindow.actions().setEnabled(kPaste, QtClipboard::hasText());
    // Joysticks plugged in or pulled out since the last frame.
    p_.inputs.updateDevices();
    enableJoystickItems();
    refreshSlotItems();
    p_.mainWindow.actions().setEnabled(kUndoLoad, p_.controller.canUndoLoad());
}

// ---------------------------------------------------------------- joysticks

void CommandRouter::assignJoystick(int id) {
    // Choosing the device that is already on the port takes it off; choosing a new one also takes
    // the same device off the other port. Example: joyKey1 = 1, then kJoy2Joystick1 makes joyKey2
    // = 1 and joyKey1 = 0.
    Settings& s = p_.settings;
    // Port 2's ids all follow kJoy2Joystick1, so this comparison splits the ports.
    const bool portTwo = id >= kJoy2Joystick1;
    uint8_t& port = portTwo ? s.joyKey2 : s.joyKey1;
    uint8_t& other = portTwo ? s.joyKey1 : s.joyKey2;
    // This is taken before anything changes, so it says whether the mouse was already in use.
    const bool mouseBefore = s.joyKey1 == 3 || s.joyKey2 == 3 || s.joyKey2 == 4;
    switch (id) {
    case kJoy1Joystick1:
    case kJoy1Joystick2:
    case kJoy2Joystick1:
    case kJoy2Joystick2: {
        const uint8_t device = (id == kJoy1Joystick1 || id == kJoy2Joystick1) ? 1 : 2;
        if (port == device) {
            port = 0;
        } else {
            port = device;
            if (other == device) other = 0;
        }
        break;
    }
    default: {
        // The mouse is on one port at a time: the machine's mouse (port 2) or
        // the mouse as a joystick.
        const uint8_t device = id == kJoy2Mouse ? 4 : 3;
        if (port == device) {
            port = 0;
            p_.inputs.setMouseExclusive(false);
        } else {
            port = device;
            // Example: joyKey1 = 3, then kJoy2Mouse makes joyKey2 = 4 and clears joyKey1. The
            // mouse stays exclusive because it already was.
            if (mouseBefore) {
                if (other == 3 || other == 4) other = 0;
            } else {
                p_.inputs.setMouseExclusive(true);
            }
        }
        // This is recorded even when the choice turned the mode off, so F12 can turn that same
        // mode back on.
        lastMouseItem_ = id;
        break;
    }
    }
    // The machine takes the new ports, the marks follow them, and input is taken again only while
    // the emulation runs.
    p_.controller.applySettings();
    checkJoystickItems();
    if (p_.controller.runControl().running()) p_.inputs.acquire();
}

// ---------------------------------------------------------------- screenshots

bool CommandRouter::saveScreenshot(bool realSize) {
    // Returns false with no message when the dialog is cancelled or the capture fails; only a
    // failed write shows an error.
    Settings& s = p_.settings;
    FileDialogRequest request;
    request.title = realSize ? kScreenshotRealSizeTitle : kScreenshotTitle;
    request.filters = {{"Bitmap (*.bmp)", "*.bmp"}, {"PNG (*.png)", "*.png"}};
    request.defaultExtension = "bmp";
    request.initialDirectory = s.bitmapDir;
    const FileDialogResult choice = p_.fileDialogs.saveFile(request);
    if (!choice.accepted) return false;
    // The folder is remembered as soon as the dialog is accepted, even if the capture or write
    // fails afterwards.
    s.bitmapDir = directoryOf(choice.path);
    ScreenshotImage image;
    if (!captureScreenshot(p_.controller.display(), realSize, s.saveBorder, image)) return false;
    // A name ending in ".png" (any case) gets a PNG file.
    std::string lower = choice.path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Example: "shot.PNG" is written as PNG, while "a.png.bmp" and names shorter than four
    // characters are written as bitmaps.
    const bool png = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
    const bool written =
        png ? writePngFile(choice.path, image) : writeBitmapFile(choice.path, image);
    if (!written) p_.ui.showError(kMessageCannotSave);
    return written;
}

// A folder given in the parts wins. Otherwise the result is a Kivrel folder under the user's
// pictures location, or under home when that location is unknown, encoded in the local 8-bit form.
std::string CommandRouter::picturesFolder() const {
    if (!p_.picturesDir.empty()) return p_.picturesDir;
    QString base = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (base.isEmpty()) base = QDir::homePath();
    return QFile::encodeName(QDir(base).filePath(QStringLiteral("Kivrel"))).toStdString();
}

// Returns the written path, or an empty string when the capture, the folder or the write fails.
std::string CommandRouter::quickScreenshot() {
    ScreenshotImage image;
    if (!captureDots(p_.controller.machine(), image)) return {};
    const QString folder = QFile::decodeName(QByteArray::fromStdString(picturesFolder()));
    const QString stem = QStringLiteral("Kivrel-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem + QStringLiteral(".png");
    // A second shot within the same second gets -2, then -3 and so on, so no file is overwritten.
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(name)); ++n)
        name = stem + QStringLiteral("-%1.png").arg(n);
    const std::string path = QFile::encodeName(QDir(folder).filePath(name)).toStdString();
    // The folder is created when it is missing; a failure shows an error with the intended path.
    if (!QDir().mkpath(folder) || !writePngFile(path, image)) {
        p_.ui.showError(std::string(kMessageCannotSave) + "\n" + path);
        return {};
    }
    notify(QString::fromUtf8(kScreenshotSavedMessage) + name);
    return path;
}

void CommandRouter::notify(const QString& text) {
    p_.mainWindow.picture().showMessage(text);
}

void CommandRouter::togglePause() {
    const bool paused = p_.controller.toggleUserPause();
    p_.mainWindow.actions().setChecked(kPause, paused);
    showLastingMessage();
}

// Pause wins over rewind, and rewind wins over fast forward; with none of them active, the empty
// text clears the message.
void CommandRouter::showLastingMessage() {
    QString text;
    if (p_.controller.userPaused())
        text = QString::fromUtf8(kPausedMessage);
    else if (p_.controller.rewinding())
        text = QString::fromUtf8(kRewindMessage);
    else if (p_.controller.fastForward())
        text = QString::fromUtf8(kFastForwardMessage);
    p_.mainWindow.picture().setLastingMessage(text);
}

// Any earlier hold ends first. Nothing starts unless the emulation runs, and rewind also needs the
// rewind setting. Without a start, no key is recorded and the release finds no hold.
void CommandRouter::beginHold(int id, int qtKey) {
    endHold();
    if (!p_.controller.runControl().running()) return;
    if (id == kFastForward)
        p_.controller.setFastForward(true);
    else if (id == kRewind && p_.settings.rewind)
        p_.controller.setRewinding(true);
    else
        return;
    heldCommand_ = id;
    heldKey_ = qtKey;
    showLastingMessage();
}

// Does nothing when nothing is held; otherwise both modes are switched off, whichever one was on.
void CommandRouter::endHold() {
    if (heldCommand_ == 0) return;
    heldCommand_ = heldKey_ = 0;
    p_.controller.setFastForward(false);
    p_.controller.setRewinding(false);
    showLastingMessage();
}

namespace {
QString driveName(int drive) {
    return drive == 0 ? QStringLiteral("ドライブA") : QStringLiteral("ドライブB");
}
} // namespace

void CommandRouter::diskInserted(int drive) {
    notify(driveName(drive) + QString::fromUtf8(kDiskInsertedMessage) +
           QString::fromStdString(p_.disks.driveMenuTitle(drive)));
}

void CommandRouter::diskEjected(int drive) {
    notify(driveName(drive) + QString::fromUtf8(kDiskEjectedMessage));
}

namespace {
QString slotName(int slot) {
    return QStringLiteral("スロット%1").arg(slot + 1);
}
} // namespace

// Slot files sit in the autosave file's folder. Example: slot 0 is slot1.sm7.
std::string CommandRouter::slotPath(int slot) const {
    return directoryOf(p_.autosavePath) + "slot" + std::to_string(slot + 1) + ".sm7";
}

// Only slots 0 to 9 are accepted. The slot becomes current even when the save fails.
bool CommandRouter::saveSlot(int slot) {
    if (slot < 0 || slot > 9) return false;
    p_.settings.stateSlot = slot;
    SnapshotFile& snapshots = p_.controller.session().snapshots();
    // The snapshot path is swapped only for this save and then restored, so other saves keep their
    // own path.
    const std::string before = snapshots.snapshotPath;
    snapshots.snapshotPath = slotPath(slot);
    const bool saved = p_.controller.saveState(false);
    snapshots.snapshotPath = before;
    if (saved) notify(slotName(slot) + QString::fromUtf8(kSlotSavedMessage));
    refreshSlotItems();
    return saved;
}

// The slot becomes current before the file is checked, so quick load follows it even when the slot
// turns out empty.
bool CommandRouter::loadSlot(int slot) {
    if (slot < 0 || slot > 9) return false;
    p_.settings.stateSlot = slot;
    refreshSlotItems();
    const std::string path = slotPath(slot);
    if (!QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(path)))) {
        notify(slotName(slot) + QString::fromUtf8(kSlotEmptyMessage));
        return false;
    }
    SnapshotFile& snapshots = p_.controller.session().snapshots();
    const std::string before = snapshots.snapshotPath;
    snapshots.snapshotPath = path;
    const bool loaded = p_.controller.loadState(false);
    snapshots.snapshotPath = before;
    if (loaded) notify(slotName(slot) + QString::fromUtf8(kSlotLoadedMessage));
    return loaded;
}

// The quick items name the current slot, and each load-slot item is enabled only when its file
// exists.
void CommandRouter::refreshSlotItems() {
    ActionSet& actions = p_.mainWindow.actions();
    const QString slot =
        QStringLiteral("(") + slotName(p_.settings.stateSlot) + QStringLiteral(")");
    actions.setText(kQuickSave, QStringLiteral("クイックセーブ") + slot + QStringLiteral("(&K)"));
    actions.setText(kQuickLoad, QStringLiteral("クイックロード") + slot + QStringLiteral("(&D)"));
    for (int n = 0; n < 10; ++n)
        actions.setEnabled(kSlotLoadFirst + n, QFileInfo::exists(QFile::decodeName(
                                                   QByteArray::fromStdString(slotPath(n)))));
}

void CommandRouter::speedChanged(uint8_t speed) {
    notify(QString::fromUtf8(kSpeedMessage) +
           (speed == 0 ? QStringLiteral("NoWait") : QStringLiteral("%1MHz").arg(speed)));
}

// ---------------------------------------------------------------- keys, clicks, drops

namespace {
// Keys that open the menus never reach the machine: their release goes to
// the menu, and the machine would see a key held for ever.
bool opensMenus(const ActionSet& actions, int qtKey) {
    // Only the first key of the open-menus sequence counts; the Menu key always does.
    const QKeySequence keys = actions.keySequence(kOpenMenus);
    return qtKey == Qt::Key_Menu || (!keys.isEmpty() && keys[0].key() == qtKey);
}
} // namespace

// The machine sees every key except the ones that open menus, and the lock keys act and return
// before any command lookup.
void CommandRouter::keyPressed(int qtKey, Qt::KeyboardModifiers modifiers, uint8_t machineKey) {
    if (!opensMenus(p_.mainWindow.actions(), qtKey)) p_.controller.keyEvent(machineKey, true);
    switch (qtKey) {
    // The host lock toggles cannot be read: each press toggles the emulated lock.
    case Qt::Key_CapsLock:
    case Qt::Key_Eisu_toggle: p_.controller.toggleCapsLock(); return;
    case Qt::Key_ScrollLock:
    case Qt::Key_Hiragana_Katakana:
    case Qt::Key_Katakana: p_.controller.toggleKanaLock(); return;
    case Qt::Key_NumLock: p_.controller.toggleNumLock(); return;
    default: break;
    }
    // The digit keys by their place, whatever Shift makes of them.
    if (machineKey >= hostkey::kDigit1 && machineKey <= hostkey::kDigit0)
        qtKey = machineKey == hostkey::kDigit0 ? Qt::Key_0
                                               : Qt::Key_1 + (machineKey - hostkey::kDigit1);
    const int id = p_.mainWindow.actions().commandForKey(qtKey, modifiers, true);
    // The key of a command that acted on press is remembered, so its release is swallowed rather
    // than looked up again.
    commandKey_ = id != 0 ? qtKey : 0;
    if (id == kFastForward || id == kRewind)
        beginHold(id, qtKey);
    else if (id != 0)
        handleCommand(id);
}

// F7 and the Menu key are handled here before the lookup, so they act on release whatever keys the
// actions hold.
void CommandRouter::keyReleased(int qtKey, Qt::KeyboardModifiers modifiers, uint8_t machineKey) {
    if (!opensMenus(p_.mainWindow.actions(), qtKey)) p_.controller.keyEvent(machineKey, false);
    // A held key ends on its own release, whatever modifiers went meanwhile.
    if (heldCommand_ != 0 && qtKey == heldKey_) {
        endHold();
        return;
    }
    if (qtKey == commandKey_) {
        commandKey_ = 0;
        return;
    }
    switch (qtKey) {
    case Qt::Key_F7:
        p_.controller.previousCpuSpeed();
        checkSpeedItem();
        return;
    case Qt::Key_Menu: handleCommand(kOpenMenus); return;
    default: break;
    }
    const int id = p_.mainWindow.actions().commandForKey(qtKey, modifiers, false);
    // F12 chooses the mouse item chosen last again.
    if (id == kJoy2Mouse)
        assignJoystick(lastMouseItem_ != 0 ? lastMouseItem_ : kJoy2Mouse);
    else if (id != 0)
        handleCommand(id);
}

// Any click ends the splash screen and shows the cursor; clicks on the drive indicators open their
// drive, and clicks on the lock indicators toggle the emulated lock.
void CommandRouter::pictureClicked(QPoint surfacePoint) {
    DisplaySurface& display = p_.controller.display();
    if (display.splashCountdown != 0) display.endSplash();
    p_.window.showCursor();
    switch (indicatorHitTest(display, surfacePoint.x(), surfacePoint.y())) {
    case DisplaySurface::kDriveA: handleCommand(kDriveAOpen); break;
    case DisplaySurface::kDriveB: handleCommand(kDriveBOpen); break;
    case DisplaySurface::kCapsLock: p_.controller.toggleCapsLock(); break;
    case DisplaySurface::kKanaLock: p_.controller.toggleKanaLock(); break;
    default: break;
    }
}

// Only the first path is used. A snapshot file is loaded and stays the snapshot path afterwards,
// unlike the slot loads; any other file goes into drive B only when dropped on B's indicator, and
// into drive A otherwise.
void CommandRouter::filesDropped(const std::vector<std::string>& paths, QPoint surfacePoint) {
    if (paths.empty() || p_.controller.runControl().switching()) return;
    const std::string& path = paths.front();
    if (isSnapshotFile(path)) {
        p_.controller.session().snapshots().snapshotPath = path;
        p_.controller.loadState(false);
        return;
    }
    const int hit = indicatorHitTest(p_.controller.display(), surfacePoint.x(), surfacePoint.y());
    p_.disks.insertDropped(path, hit == DisplaySurface::kDriveB ? 1 : 0);
}

// Files passed by another start of the program are ignored while a modal dialog is open or the
// emulation is paused for a dialog; the window comes forward either way.
void CommandRouter::anotherStart(const std::vector<std::string>& files) {
    p_.mainWindow.bringForward();
    if (files.empty() || QApplication::activeModalWidget() ||
        p_.controller.runControl().paused(PauseReason::Dialog))
        return;
    filesDropped(files, QPoint(-1, -1));
}

} // namespace kivrel::app
