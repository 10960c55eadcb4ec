// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/program.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/actions.h"
#include "app/commands.h"
#include "app/disk_menus.h"
#include "app/machine_controller.h"
#include "app/main_window.h"
#include "app/picture_widget.h"
#include "app/qt_host_keyboard.h"
#include "app/qt_host_services.h"
#include "app/qt_input_devices.h"
#include "app/window_control.h"
#include "frontend/command_line.h"
#include "frontend/disk_files.h"
#include "frontend/libarchive_extractor.h"
#include "frontend/main_loop_logic.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "sdl/sdl_audio.h"

namespace kivrel::app {

Program::Program(ProgramOptions options) : options_(std::move(options)) {}

Program::~Program() {
    if (controller_) controller_->stopFrames();
}

Machine& Program::machine() {
    return controller_->machine();
}
ActionSet& Program::actions() {
    return window_->actions();
}
PictureWidget& Program::picture() {
    return window_->picture();
}
uint8_t Program::runState() const {
    return controller_ ? controller_->runState() : RunControl::kSwitching;
}
bool Program::builtInRom() const {
    return controller_ && controller_->builtInRom();
}

// ---------------------------------------------------------------- start-up

bool Program::start() {
    // The host services, with the pause rule around their modal pieces.
    auto modal = [this](bool open) {
        if (!windowControl_) return;
        open ? windowControl_->modalStarted() : windowControl_->modalEnded();
    };
    if (options_.ui) {
        ui_ = options_.ui;
    } else {
        ownUi_ = std::make_unique<QtUserInterface>();
        ownUi_->modal = modal;
        ui_ = ownUi_.get();
    }
    if (options_.fileDialogs) {
        fileDialogs_ = options_.fileDialogs;
    } else {
        ownFileDialogs_ = std::make_unique<QtFileDialogs>();
        ownFileDialogs_->modal = modal;
        fileDialogs_ = ownFileDialogs_.get();
    }

    // The main window (its menus are built with it).
    window_ = std::make_unique<MainWindow>();
    if (ownUi_) ownUi_->setOwner(window_.get());
    if (ownFileDialogs_) ownFileDialogs_->setOwner(window_.get());
    window_->resize(680, 552);

    diskChooser_ = std::make_unique<DiskFileChooser>(*fileDialogs_);
    archives_ = std::make_unique<LibarchiveExtractor>();
    keyboard_ = std::make_unique<QtHostKeyboard>();
    inputDevices_ = std::make_unique<QtInputDevices>(&picture());
    SoundDevice* soundDevice = options_.soundDevice;
    if (!soundDevice) {
        sdlAudio_ = std::make_unique<SdlAudioDevice>();
        soundDevice = sdlAudio_.get();
    }

    readSettings(options_.files.settingsPath(), settings_);
    // The program's own keys as the user set them.
    actions().applyUserKeys(settings_.hostKeys);

    // The machine, with the window's picture, keyboard and services.
    ControllerServices services;
    services.ui = ui_;
    services.fileDialogs = fileDialogs_;
    services.diskDialog = diskChooser_.get();
    services.archives = archives_.get();
    services.display = &picture();
    services.keyboard = keyboard_.get();
    services.inputs = inputDevices_.get();
    services.sound = soundDevice;
    try {
        controller_ = std::make_unique<MachineController>(options_.files, settings_, services);
        // The system ROM and the kanji ROM.
        if (!controller_->createMachine()) return false;
    } catch (const std::bad_alloc&) {
        ui_->showError(kNoMemoryMessage);
        return false;
    }
    window_->setWindowTitle(
        QString::fromStdString(controller_->withRomMark(titleText(false, false, 0, 0, 0))));

    windowControl_ =
        std::make_unique<WindowControl>(*window_, *controller_, settings_, *ui_, *inputDevices_);
    disks_ = std::make_unique<DiskMenus>(*controller_, actions(), *fileDialogs_, *ui_);
    commands_ = std::make_unique<CommandRouter>(CommandRouter::Parts{
        *controller_, *windowControl_, *window_, *disks_, *fileDialogs_, *ui_, *inputDevices_,
        settings_, options_.files.autosavePath(), options_.picturesDir});
    commands_->builtInRom = controller_->builtInRom();
    commands_->writeSettingsFile = [this] { writeSettingsFile(); };
    commands_->refreshSlotItems();
    connectWindow();

    // The window's layout, then the window shown, then its picture surface.
    windowControl_->showWindow();
    if (!windowControl_->createDisplay()) {
        controller_->display().release();
        ui_->showError(WindowControl::kDisplayFailedMessage);
        return false;
    }

    // The command line: disks for drives A and B, a snapshot to restore.
    SnapshotFile& snapshots = controller_->session().snapshots();
    CommandLineState commandLine;
    commandLine.imagePath = {settings_.diskA, settings_.diskB};
    commandLine.snapshotPath = startupSnapshotPath(settings_, options_.files);
    commandLine.saveExit = settings_.saveExit;
    commandLine = applyCommandArguments(options_.arguments, std::move(commandLine));
    for (const std::string& error : commandLine.errors)
        ui_->showError(error);
    // A disk named on the command line that is not there is said so before
    // anything else; its drive stays empty (no dialog asks for it).
    for (size_t d = 0; d < 2; ++d) {
        std::string& path = commandLine.imagePath[d];
        std::error_code missing;
        if (!commandLine.driveNamed[d] || path.empty() || std::filesystem::exists(path, missing))
            continue;
        ui_->showError(badFileMessage(path, InsertProblem::NotFound));
        path.clear();
    }
    settings_.diskA = commandLine.imagePath[0];
    settings_.diskB = commandLine.imagePath[1];
    snapshots.snapshotPath = commandLine.snapshotPath;
    settings_.saveExit = commandLine.saveExit;

    commands_->setupMenuStates();
    // Sound: a failure leaves the program silent.
    controller_->startSound();
    controller_->redraw();

    // The start-up snapshot, or the disks the settings and the command line name.
    DisplaySurface& display = controller_->display();
    if (snapshots.restoreAtStartup() && display.splashCountdown > 0) display.splashCountdown = 1;
    disks_->refreshAll();

    started_ = true;
    controller_->startFrames();
    return true;
}

void Program::connectWindow() {
    MainWindow* w = window_.get();
    CommandRouter* c = commands_.get();
    WindowControl* wc = windowControl_.get();
    MachineController* mc = controller_.get();
    connect(&w->actions(), &ActionSet::command, c, &CommandRouter::handleCommand);
    connect(w, &MainWindow::keyPressed, c, &CommandRouter::keyPressed);
    connect(w, &MainWindow::keyReleased, c, &CommandRouter::keyReleased);
    connect(w, &MainWindow::pictureClicked, c, &CommandRouter::pictureClicked);
    connect(w, &MainWindow::filesDropped, c, &CommandRouter::filesDropped);
    connect(w, &MainWindow::contextMenuRequested, wc, &WindowControl::contextMenu);
    connect(w, &MainWindow::mouseMoved, wc, &WindowControl::mouseMoved);
    connect(w, &MainWindow::activationChanged, wc, &WindowControl::windowActivated);
    connect(w, &MainWindow::minimisedChanged, wc, &WindowControl::windowMinimised);
    connect(w, &MainWindow::moved, wc, &WindowControl::windowMoved);
    connect(w, &MainWindow::screenChanged, wc, &WindowControl::screenChanged);
    connect(w, &MainWindow::menuOpened, wc, &WindowControl::menuOpened);
    connect(w, &MainWindow::closing, wc, &WindowControl::windowClosing);
    connect(mc, &MachineController::titleChanged, w, &MainWindow::setWindowTitle);
    connect(mc, &MachineController::secondTick, wc, &WindowControl::secondTick);
    connect(mc, &MachineController::pasteChanged, c, &CommandRouter::pasteChanged);
    connect(mc, &MachineController::speedChanged, c, [c](uint8_t speed) {
        c->checkSpeedItem();
        c->speedChanged(speed);
    });
    connect(mc, &MachineController::stateLoaded, this, [this, c] {
        disks_->refreshAll();
        c->notify(QString::fromUtf8(CommandRouter::kStateLoadedMessage));
    });
    disks_->inserted = [c](int drive) { c->diskInserted(drive); };
    disks_->ejected = [c](int drive) { c->diskEjected(drive); };
    connect(mc, &MachineController::runningChanged, wc, [wc, c](bool running) {
        if (running) return;
        wc->showCursor();
        c->endHold();
    });
    wc->menusOpening = [c] { c->menusOpening(); };
    wc->closed = [this] {
        if (closed) closed();
    };
}

// ---------------------------------------------------------------- shutdown

void Program::shutdown() {
    if (shutDown_ || !controller_) return;
    shutDown_ = true;
    controller_->stopFrames();
    if (!controller_->session().hasMachine()) return;
    Session& session = controller_->session();
    session.trace().stop(session.machine());
    session.printer().close();
    controller_->stopSound();
    session.display().release();
    writeFrameLog();
    if (!started_) return; // an abandoned start-up leaves the settings alone
    writeSettingsFile();
}

void Program::writeSettingsFile() {
    controller_->session().storeSettings();
    // A settings file that cannot be written is told, with the reason; the
    // program goes on (or ends) all the same.
    std::string reason;
    const std::string path = options_.files.settingsPath();
    if (!writeSettings(path, settings_, &reason))
        ui_->showError(std::string(kSettingsNotSavedMessage) + "\n" + path + "\n" + reason);
}

void Program::writeFrameLog() const {
    // How precisely frames started, for the pacing measurements.
    const char* path = std::getenv("KIVREL_FRAME_LOG");
    if (!path || !*path || !controller_) return;
    if (FILE* file = std::fopen(path, "w")) {
        std::fputs(controller_->loop().lateness().report().c_str(), file);
        std::fclose(file);
    }
}

} // namespace kivrel::app
