// The menu commands: one table from command id to whether the command runs
// with the emulation paused and what it does.
#include <QMenu>
#include <algorithm>
#include <array>

#include "app/command_ids.h"
#include "app/dialogs/about_box.h"
#include "app/dialogs/debug_windows.h"
#include "app/dialogs/settings_sheet.h"
#include "app/disk_menus.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/picture_widget.h"
#include "app/program.h"
#include "app/qt_host_services.h"
#include "app/qt_input_devices.h"
#include "app/window_layout.h"
#include "machine/machine.h"
#include "frontend/snapshot_file.h"
#include "frontend/png_writer.h"
#include "frontend/screenshot.h"

namespace kivrel::app {

namespace {

using Action = void (*)(Program&, int id);

struct Command {
    int first;
    int last;
    bool paused;
    Action action; // null: nothing (yet) for these ids
};

void resetCommand(Program& p, int) {
    p.machine().resetCommand();
}
void nmiCommand(Program& p, int) {
    p.machine().triggerNmi();
}
void saveStateCommand(Program& p, int) {
    p.snapshots().saveSnapshot(true);
}
void loadStateCommand(Program& p, int) {
    p.snapshots().loadSnapshot(true);
}

void settingsCommand(Program& p, int) {
    Machine& m = p.machine();
    const Settings before = m.settings;
    SettingsSheet sheet(m, &p.window(), &p.inputDevices());
    sheet.exec();
    m.psg.applySoundVolumes();
    if (m.settings.dispLed != before.dispLed) {
        m.display.chooseIndicatorLayout();
        m.display.repaintBorder();
        m.video.requestFullRedraw(false);
        m.redrawNow();
    }
    if (m.settings.useDiskTitle != before.useDiskTitle) p.disks().refreshHistoryMenu();
    // The drawing surfaces are made again (they hold no other state here).
    if (m.settings.surfMemory != before.surfMemory) p.switchScreenMode(m.display.fullScreen);
}

void saveAndExitCommand(Program& p, int) {
    p.modalStarted();
    if (p.snapshots().saveAndExit(p.files().autosavePath())) {
        p.window().close();
        return;
    }
    p.modalEnded();
}

void exitCommand(Program& p, int) {
    p.window().close();
}
void fullScreenCommand(Program& p, int) {
    p.switchScreenMode(!p.machine().display.fullScreen);
}
void windowScaleCommand(Program& p, int id) {
    p.setWindowScale(id - kWindowScale1 + 1);
}

void speedCommand(Program& p, int id) {
    static constexpr std::array<uint8_t, 7> kSpeeds{4, 5, 6, 8, 10, 12, 0};
    const uint8_t choice = kSpeeds[static_cast<size_t>(id - kSpeed4)];
    if (p.machine().timing.cpuSpeed != choice) p.setCpuSpeedFromMenu(choice);
}

void openDiskCommand(Program& p, int id) {
    p.disks().chooseDiskFile(id == kDriveAOpen ? 0 : 1);
}
void ejectCommand(Program& p, int id) {
    p.disks().eject(id == kDriveAEject ? 0 : 1);
}
void protectCommand(Program& p, int id) {
    p.disks().protect(id == kDriveAProtect ? 0 : 1);
}
void historyCommand(Program& p, int id) {
    p.disks().insertFromHistory(id);
}

void joystickCommand(Program& p, int id) {
    p.assignJoystick(id);
}

void pasteCommand(Program& p, int) {
    QtClipboard clipboard;
    p.machine().paste.pasteCommand(clipboard);
}
void pasteStopCommand(Program& p, int) {
    p.machine().paste.toggleRunning();
}

void screenshotCommand(Program& p, int id) {
    p.saveScreenshot(id == kScreenshotRealSize);
}

void clockDisplayCommand(Program& p, int) {
    bool& on = p.machine().settings.dispClock;
    on = !on;
    p.menus().setChecked(kClockDisplay, on);
}

void frameDisplayCommand(Program& p, int) {
    bool& on = p.machine().settings.dispFrame;
    on = !on;
    p.menus().setChecked(kFrameDisplay, on);
}

void dataOutputCommand(Program& p, int) {
    p.machine().dataOutput.write();
}

void traceCommand(Program& p, int) {
    p.menus().setChecked(kTraceOutput, p.machine().trace.toggle());
}

void printerCommand(Program& p, int) {
    Machine& m = p.machine();
    p.menus().setChecked(kPrinterOutput, m.printer.toggleCapture(m.programDir, p.ui()));
}

void memoryDumpCommand(Program& p, int) {
    MemoryDumpWindow window(p.machine(), &p.window());
    window.exec();
}

void disassemblyCommand(Program& p, int) {
    DisassemblyWindow window(p.machine(), &p.window());
    window.exec();
}

void aboutCommand(Program& p, int) {
    AboutBox box(&p.window(), p.builtInRom());
    box.exec();
}

constexpr Command kCommands[] = {
    {kReset, kReset, true, resetCommand},
    {kNmiReset, kNmiReset, false, nmiCommand},
    {kSaveState, kSaveState, true, saveStateCommand},
    {kLoadState, kLoadState, true, loadStateCommand},
    {kSettings, kSettings, true, settingsCommand},
    {kSaveAndExit, kSaveAndExit, false, saveAndExitCommand},
    {kExit, kExit, false, exitCommand},
    {kFullScreen, kFullScreen, true, fullScreenCommand},
    {kFrameRate1, kFrameRate6, false, nullptr}, // Program::handleCommand
    {kWindowScale1, kWindowScale3, false, windowScaleCommand},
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
    {kSpeed4, kSpeedNoWait, false, speedCommand},
    {kScreenshot, kScreenshotRealSize, true, screenshotCommand},
    {kClockDisplay, kClockDisplay, false, clockDisplayCommand},
    {kFrameDisplay, kFrameDisplay, false, frameDisplayCommand},
    {kDataOutput, kDataOutput, false, dataOutputCommand},
    {kTraceOutput, kTraceOutput, false, traceCommand},
    {kPrinterOutput, kPrinterOutput, false, printerCommand},
    {kMemoryDump, kMemoryDump, true, memoryDumpCommand},
    {kDisassembly, kDisassembly, true, disassemblyCommand},
    {kAbout, kAbout, true, aboutCommand},
};

const Command* findCommand(int id) {
    for (const Command& c : kCommands)
        if (id >= c.first && id <= c.last) return &c;
    return nullptr;
}

} // namespace

bool Program::commandPauses(int id) {
    const Command* command = findCommand(id);
    return command && command->paused;
}

void Program::handleCommand(int id) {
    if (run_.switching() || !machine_) return;
    const Command* command = findCommand(id);
    if (!command) return;
    if (command->paused) modalStarted();
    if (id >= kFrameRate1 && id <= kFrameRate6) {
        if (id != frameRateItem_) {
            menus().setChecked(frameRateItem_, false);
            machine_->settings.frameRate = static_cast<uint8_t>(id - kFrameRate1 + 1);
            machine_->frame.frameSkipDivisor = machine_->settings.frameRate;
            frameRateItem_ = id;
        }
        menus().setChecked(frameRateItem_, true);
    } else if (command->action) {
        command->action(*this, id);
    }
    if (command->paused) modalEnded();
}

void Program::setCpuSpeedFromMenu(uint8_t choice) {
    machine_->setCpuSpeed(choice);
    machine_->settings.cpuSpeed = machine_->timing.cpuSpeed;
    checkSpeedItem();
    loop_->wake();
}

void Program::setWindowScale(int scale) {
    Settings& s = machine_->settings;
    s.windowScale = std::clamp(scale, kMinWindowScale, kMaxWindowScale);
    for (int i = 0; i < kMaxWindowScale; ++i)
        menus().setChecked(kWindowScale1 + i, s.windowScale == i + 1);
    if (machine_->display.fullScreen) return;
    picture().setWindowScale(effectiveWindowScale());
    placeWindow();
}

void Program::switchScreenMode(bool fullScreen) {
    Machine& m = *machine_;
    const bool wasSwitching = run_.switching();
    run_.beginSwitch();
    m.display.release();
    m.display.fullScreen = fullScreen;
    window_->setFullScreenStyle(fullScreen);
    m.display.layout();
    if (!createDisplay()) {
        ui_->showError(kModeSwitchFailedMessage);
        window_->close();
        return;
    }
    picture().resizeWindow(m.display.surfaceWidth, m.display.surfaceHeight);
    if (!fullScreen) {
        picture().setWindowScale(effectiveWindowScale());
        placeWindow();
    }
    redrawWholePicture();
    m.display.pushPalette();
    menus().setChecked(kFullScreen, m.display.fullScreen);
    if (!wasSwitching) startRunning();
}

bool Program::saveScreenshot(bool realSize) {
    Machine& m = *machine_;
    FileDialogRequest request;
    request.title = realSize ? kScreenshotRealSizeTitle : kScreenshotTitle;
    request.filters = {{"Bitmap (*.bmp)", "*.bmp"}};
    request.defaultExtension = "bmp";
    request.initialDirectory = m.settings.bitmapDir;
    const FileDialogResult choice = fileDialogs_->saveFile(request);
    if (!choice.accepted) return false;
    m.settings.bitmapDir = directoryOf(choice.path);
    ScreenshotImage image;
    if (!captureScreenshot(m.display, realSize, m.settings.saveBorder, image)) return false;
    // A name ending in ".png" (any case) gets a PNG file.
    std::string lower = choice.path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool png = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".png") == 0;
    const bool written =
        png ? writePngFile(choice.path, image) : writeBitmapFile(choice.path, image);
    if (!written) ui_->showError(kMessageCannotSave);
    return written;
}

void Program::assignJoystick(int id) {
    Machine& m = *machine_;
    Settings& s = m.settings;
    uint8_t& mode = m.joysticks.mouseMode;
    const bool portTwo = id >= kJoy2Joystick1;
    uint8_t& port = portTwo ? s.joyKey2 : s.joyKey1;
    uint8_t& other = portTwo ? s.joyKey1 : s.joyKey2;
    HostInputDevices* devices = m.joysticks.host();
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
        const uint8_t device =
            id == kJoy2Mouse ? JoystickPorts::kMouse : JoystickPorts::kMouseJoystick;
        if (port == device) {
            port = 0;
            mode = 0;
            if (devices) devices->setMouseExclusive(false);
        } else {
            port = device;
            if (mode != 0) {
                if (other == JoystickPorts::kMouseJoystick || other == JoystickPorts::kMouse)
                    other = 0;
                mode = device;
            } else {
                mode = device;
                if (devices) devices->setMouseExclusive(true);
            }
        }
        m.joysticks.resetMouseProtocol();
        lastMouseItem_ = id;
        break;
    }
    }
    checkJoystickItems();
    if (devices && run_.running()) devices->acquire();
}

} // namespace kivrel::app
