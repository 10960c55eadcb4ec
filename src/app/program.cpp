#include "app/program.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/command_ids.h"
#include "app/disk_menus.h"
#include "app/main_window.h"
#include "app/menus.h"
#include "app/picture_widget.h"
#include "app/qt_host_keyboard.h"
#include "app/qt_host_services.h"
#include "app/qt_input_devices.h"
#include "app/window_layout.h"
#include "frontend/command_line.h"
#include "frontend/settings_file.h"
#include "host/host_key_codes.h"
#include "frontend/fdc_snapshot_drives.h"
#include "machine/machine.h"
#include "frontend/snapshot_file.h"
#include "frontend/sound_startup.h"
#include "frontend/system_rom.h"
#include "sdl/sdl_audio.h"
#include "sound/voice_mixer.h"
#include "frontend/libarchive_extractor.h"

namespace kivrel::app {

// The stop/resume item follows the paste.
class MenuPasteState final : public PasteMenu {
  public:
    explicit MenuPasteState(MenuSet& menus) : menus_(menus) {}
    void updatePasteMenu(bool pasteExists, bool running) override {
        if (pasteExists)
            menus_.setText(kPasteStop, running ? QStringLiteral("貼り付け停止(&S)")
                                               : QStringLiteral("貼り付け再開(&S)"));
        menus_.setEnabled(kPasteStop, pasteExists);
    }

  private:
    MenuSet& menus_;
};

Program::Program(ProgramOptions options) : options_(std::move(options)) {}

Program::~Program() {
    if (loop_) loop_->stop();
    // The machine goes before the window whose picture it shows.
    if (machine_) releaseSound(*machine_);
    machine_.reset();
}

MenuSet& Program::menus() {
    return window_->menus();
}
PictureWidget& Program::picture() {
    return window_->picture();
}

// ---------------------------------------------------------------- start-up

bool Program::loadSystemRom() {
    // The machine's own ROM when the user has one, else Kivrel's built-in ROM.
    const SystemRomChoice rom = selectSystemRom(*machine_, options_.files, std::string());
    builtInRom_ = rom.source == SystemRomSource::BuiltIn;
    return rom.source != SystemRomSource::None;
}

std::string Program::withRomMark(std::string title) const {
    // "Kivrel v0.17 [内蔵ROM] - 60 fps ...": the mark follows the version.
    if (!builtInRom_) return title;
    const std::size_t versionEnd = title.find(' ', title.find(' ') + 1);
    title.insert(versionEnd == std::string::npos ? title.size() : versionEnd,
                 std::string(" ") + kBuiltInRomMark);
    return title;
}

PixelFormat Program::surfaceFormat() const {
    // The 256-colour modes keep their palette surface: full screen unless
    // FullMode keeps the desktop's depth, and a window with Mode256.
    const Settings& s = machine_->settings;
    const bool indexed = machine_->display.fullScreen ? !s.fullMode : s.mode256;
    return indexed ? PixelFormat::indexed8() : PixelFormat::bgrx32();
}

bool Program::createDisplay() {
    return machine_->display.create(surfaceFormat());
}

bool Program::start() {
    // The main window (its menus are built with it).
    if (options_.ui) {
        ui_ = options_.ui;
    } else {
        ownUi_ = std::make_unique<QtUserInterface>();
        ownUi_->modal = [this](bool open) { open ? modalStarted() : modalEnded(); };
        ui_ = ownUi_.get();
    }
    if (options_.fileDialogs) {
        fileDialogs_ = options_.fileDialogs;
    } else {
        ownFileDialogs_ = std::make_unique<QtFileDialogs>();
        ownFileDialogs_->modal = [this](bool open) { open ? modalStarted() : modalEnded(); };
        fileDialogs_ = ownFileDialogs_.get();
    }
    window_ = std::make_unique<MainWindow>(*this);
    if (ownUi_) ownUi_->setOwner(window_.get());
    if (ownFileDialogs_) ownFileDialogs_->setOwner(window_.get());
    window_->resize(680, 552);

    // The machine, with the window's picture, keyboard and services.
    diskChooser_ = std::make_unique<DiskFileChooser>(*fileDialogs_);
    archives_ = std::make_unique<LibarchiveExtractor>();
    mixer_ = std::make_unique<VoiceMixer>();
    keyboard_ = std::make_unique<QtHostKeyboard>();
    inputDevices_ = std::make_unique<QtInputDevices>(&picture());
    clipboard_ = std::make_unique<QtClipboard>();
    pasteMenu_ = std::make_unique<MenuPasteState>(menus());
    SoundDevice* soundDevice = options_.soundDevice;
    if (!soundDevice) {
        sdlAudio_ = std::make_unique<SdlAudioDevice>();
        soundDevice = sdlAudio_.get();
    }
    MachineHost host;
    host.ui = ui_;
    host.voices = mixer_.get();
    host.soundDevice = soundDevice;
    host.diskFileDialog = diskChooser_.get();
    host.archiveExtractor = archives_.get();
    host.display = &picture();
    host.keyboard = keyboard_.get();
    host.inputDevices = inputDevices_.get();
    host.pasteMenu = pasteMenu_.get();
    try {
        machine_ = std::make_unique<Machine>(host);
    } catch (const std::bad_alloc&) {
        ui_->showError(kNoMemoryMessage);
        return false;
    }
    Machine& m = *machine_;
    m.programDir = options_.files.fixedDir;
    m.readOnlyDirs = options_.files.readOnlyDirectories();
    snapshotDrives_ = std::make_unique<FdcSnapshotDrives>(m.fdc);
    disks_ = std::make_unique<DiskMenus>(m, menus(), *fileDialogs_, *ui_);
    // Disks inserted again (start-up, snapshots) show in the drive menus.
    refreshingDrives_ = std::make_unique<MenuRefreshingDrives>(*snapshotDrives_, *disks_);
    snapshots_ = std::make_unique<SnapshotFile>(m, fileDialogs_, refreshingDrives_.get());

    // The floppy controller's power-on reset empties both drives.
    m.fdc.powerOn();
    readSettings(options_.files.settingsPath(), m.settings);
    snapshots_->snapshotPath = startupSnapshotPath(m.settings, options_.files);

    if (!loadSystemRom()) return false;
    window_->setWindowTitle(QString::fromStdString(withRomMark(titleText(false, false, 0, 0, 0))));
    m.loadKanjiRom(options_.files.findReadable(KanjiRom::kFileName));

    // The video state and the window's layout, then the window shown.
    m.video.reset();
    m.display.fullScreen = false;
    m.display.layout();
    picture().setWindowScale(effectiveWindowScale());
    picture().resizeWindow(m.display.surfaceWidth, m.display.surfaceHeight);
    placeWindow();
    window_->show();

    if (!createDisplay()) {
        m.display.release();
        ui_->showError(kDisplayFailedMessage);
        return false;
    }

    // The command line: disks for drives A and B, a snapshot to restore.
    CommandLineState commandLine;
    commandLine.imagePath = {m.settings.diskA, m.settings.diskB};
    commandLine.snapshotPath = snapshots_->snapshotPath;
    commandLine.saveExit = m.settings.saveExit;
    commandLine = applyCommandArguments(options_.arguments, std::move(commandLine));
    for (const std::string& error : commandLine.errors)
        ui_->showError(error);
    m.settings.diskA = commandLine.imagePath[0];
    m.settings.diskB = commandLine.imagePath[1];
    snapshots_->snapshotPath = commandLine.snapshotPath;
    m.settings.saveExit = commandLine.saveExit;

    setupMenuStates();

    // Sound: a failure leaves the program silent.
    if (!startSound(m)) {
        releaseSound(m);
        if (m.settings.dsFailAlert) ui_->showError(kSoundFailedMessage);
    }

    m.resetMachine();
    redrawWholePicture();

    // The start-up snapshot, or the disks the settings and the command line name.
    DiskDrives& drives = m.fdc.drives();
    for (int drive = 0; drive < 2; ++drive) {
        const std::string& path = drive == 0 ? m.settings.diskA : m.settings.diskB;
        if (!drives.setImagePath(drive, path)) drives.setImagePath(drive, "");
    }
    if (snapshots_->restoreAtStartup() && m.display.splashCountdown > 0)
        m.display.splashCountdown = 1;
    disks_->refreshAll();
    m.psg.applySoundVolumes();

    loop_ = std::make_unique<FrameLoop>(static_cast<FrameTarget&>(*this));
    started_ = true;
    startRunning();
    loop_->start();
    return true;
}

void Program::placeWindow() {
    Settings& s = machine_->settings;
    window_->fitToPicture();
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const QRect frame = window_->frameGeometry();
    // Before the window is shown its frame is not known: count a title bar.
    const int frameWidth = std::max(frame.width(), window_->width());
    const int frameHeight = std::max(frame.height(), window_->height() + 30);
    Point at{s.winPosX, s.winPosY};
    if (screen) {
        const QRect area = screen->availableGeometry();
        at = app::placeWindow(at, {frameWidth, frameHeight},
                              {area.x(), area.y(), area.width(), area.height()});
    }
    window_->moveQuietly(at.x, at.y);
}

int Program::effectiveWindowScale() const {
    const int wanted = machine_ ? machine_->settings.windowScale : 2;
    QScreen* screen =
        window_ && window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen || !machine_) return wanted;
    const QRect area = screen->availableGeometry();
    // Room for the frame and the menu bar.
    return fittingScale({machine_->display.surfaceWidth, machine_->display.surfaceHeight},
                        {area.width() - 16, area.height() - 80}, wanted);
}

void Program::setupMenuStates() {
    Machine& m = *machine_;
    Settings& s = m.settings;
    MenuSet& menu = menus();
    if (s.frameRate < 1 || s.frameRate > 6) s.frameRate = 1;
    m.frame.frameSkipDivisor = s.frameRate;
    frameRateItem_ = kFrameRate1 - 1 + s.frameRate;
    menu.setChecked(frameRateItem_, true);
    menu.setChecked(kClockDisplay, s.dispClock);
    menu.setChecked(kFrameDisplay, s.dispFrame);
    checkJoystickItems();
    if (s.joyKey2 == JoystickPorts::kMouse) {
        m.joysticks.mouseMode = JoystickPorts::kMouse;
        lastMouseItem_ = kJoy2Mouse;
    } else if (s.joyKey1 == JoystickPorts::kMouseJoystick) {
        m.joysticks.mouseMode = JoystickPorts::kMouseJoystick;
        lastMouseItem_ = kJoy1MouseJoystick;
    } else if (s.joyKey2 == JoystickPorts::kMouseJoystick) {
        m.joysticks.mouseMode = JoystickPorts::kMouseJoystick;
        lastMouseItem_ = kJoy2MouseJoystick;
    }
    // A mouse mode takes the mouse while the emulation runs.
    inputDevices_->setMouseExclusive(m.joysticks.mouseMode != 0);
    enableJoystickItems();
    m.setCpuSpeed(s.cpuSpeed);
    checkSpeedItem();
    // The host lock keys cannot be set here: the indicators show the locks.
    m.keyMapper.syncCapsLock();
    m.keyMapper.syncKanaLock();
    m.paste.pasteRunning = 0;
    m.paste.updateMenu();
    menu.setChecked(kFullScreen, m.display.fullScreen);
    for (int i = 0; i < kMaxWindowScale; ++i)
        menu.setChecked(kWindowScale1 + i, s.windowScale == i + 1);
}

void Program::checkSpeedItem() {
    static constexpr uint8_t kSpeeds[] = {4, 5, 6, 8, 10, 12, 0};
    for (int i = 0; i < 7; ++i)
        menus().setChecked(kSpeed4 + i, machine_->timing.cpuSpeed == kSpeeds[i]);
}

void Program::checkJoystickItems() {
    const Settings& s = machine_->settings;
    MenuSet& menu = menus();
    menu.setChecked(kJoy1Joystick1, s.joyKey1 == 1);
    menu.setChecked(kJoy1Joystick2, s.joyKey1 == 2);
    menu.setChecked(kJoy1MouseJoystick, s.joyKey1 == 3);
    menu.setChecked(kJoy2Joystick1, s.joyKey2 == 1);
    menu.setChecked(kJoy2Joystick2, s.joyKey2 == 2);
    menu.setChecked(kJoy2MouseJoystick, s.joyKey2 == 3);
    menu.setChecked(kJoy2Mouse, s.joyKey2 == 4);
}

void Program::enableJoystickItems() {
    MenuSet& menu = menus();
    for (int joystick = 0; joystick < 2; ++joystick) {
        const bool present = inputDevices_->joystickPresent(joystick);
        menu.setEnabled(joystick == 0 ? kJoy1Joystick1 : kJoy1Joystick2, present);
        menu.setEnabled(joystick == 0 ? kJoy2Joystick1 : kJoy2Joystick2, present);
    }
}

void Program::startRunning() {
    if (!run_.endSwitch()) return;
    emulationResumed();
}

void Program::redrawWholePicture() {
    machine_->video.requestFullRedraw(false);
    machine_->redrawNow();
}

// ---------------------------------------------------------------- shutdown

void Program::shutdown() {
    if (shutDown_ || !machine_) return;
    shutDown_ = true;
    if (loop_) loop_->stop();
    Machine& m = *machine_;
    m.trace.stop();
    m.printer.closeCapture();
    releaseSound(m);
    m.display.release();
    writeFrameLog();
    if (!started_) return; // an abandoned start-up leaves the settings alone
    Settings& s = m.settings;
    s.diskA = m.fdc.drives().drive(0).imagePath;
    s.diskB = m.fdc.drives().drive(1).imagePath;
    s.cpuSpeed = m.timing.cpuSpeed;
    writeSettings(options_.files.settingsPath(), s);
}

void Program::writeFrameLog() const {
    // How precisely frames started, for the pacing measurements.
    const char* path = std::getenv("KIVREL_FRAME_LOG");
    if (!path || !*path || !loop_) return;
    if (FILE* file = std::fopen(path, "w")) {
        std::fputs(loop_->lateness().report().c_str(), file);
        std::fclose(file);
    }
}

// ---------------------------------------------------------------- frames

bool Program::frameMayRun() {
    return started_ && !shutDown_ && run_.running();
}

bool Program::noWait() {
    return machine_->timing.cpuSpeed == 0;
}

uint16_t Program::frameMilliseconds() {
    return machine_->timing.frameMilliseconds;
}

void Program::runFrame() {
    machine_->runFrame();
}

bool Program::secondElapsed(uint32_t milliseconds) {
    // A modal dialog holds the title.
    if (modalDepth_ > 0) return false;
    Machine& m = *machine_;
    const uint32_t kilohertz = measuredKilohertz(m.rebaseCycleCount(), milliseconds);
    const std::string title =
        withRomMark(titleText(m.settings.dispFrame, m.settings.dispClock, m.frame.presentedFrames,
                              kilohertz, m.cpu.state.pc));
    m.frame.presentedFrames = 0;
    // The cursor hides after three still seconds in full screen.
    if (cursorShown_ && run_.running() && m.display.fullScreen) {
        if (++cursorIdleSeconds_ >= 3) {
            cursorIdleSeconds_ = 0;
            cursorShown_ = false;
            picture().setCursor(Qt::BlankCursor);
        }
    } else {
        cursorIdleSeconds_ = 0;
    }
    window_->setWindowTitle(QString::fromStdString(title));
    if (m.display.splashCountdown != 0 && --m.display.splashCountdown == 0) m.display.endSplash();
    return true;
}

// ---------------------------------------------------------------- pause rule

void Program::pause(PauseReason reason) {
    if (run_.pause(reason)) emulationPaused();
}

void Program::resume(PauseReason reason) {
    if (run_.resume(reason)) emulationResumed();
}

void Program::emulationPaused() {
    if (!machine_) return;
    pauseVoices(*machine_);
    showCursor();
    machine_->keyMapper.unacquire();
}

void Program::emulationResumed() {
    if (!machine_) return;
    resumeVoices(*machine_);
    machine_->keyMapper.acquire();
    // What was covered meanwhile is shown again.
    machine_->video.presentPending = 2;
    machine_->display.present();
    if (loop_) loop_->wake();
}

void Program::modalStarted() {
    if (modalDepth_++ == 0) pause(PauseReason::Dialog);
}

void Program::modalEnded() {
    if (modalDepth_ > 0 && --modalDepth_ == 0) {
        returnActivation();
        resume(PauseReason::Dialog);
    }
}

void Program::returnActivation() {
    // Without a window manager nobody hands the activation back once a
    // dialog or a menu has gone.
    if (window_ && window_->isVisible() && !window_->isMinimized() && !window_->isActiveWindow())
        window_->activateWindow();
}

void Program::showCursor() {
    cursorIdleSeconds_ = 0;
    if (cursorShown_) return;
    cursorShown_ = true;
    if (window_) picture().unsetCursor();
}

// ---------------------------------------------------------------- window events

void Program::windowActivated(bool active) {
    if (run_.switching()) return;
    if (active) {
        resume(PauseReason::Inactive);
        return;
    }
    // A pop-up menu of this window taking the activation is the menu rule's.
    if (QApplication::activePopupWidget() || qobject_cast<QMenu*>(QApplication::activeWindow()))
        return;
    pause(PauseReason::Inactive);
}

void Program::windowMinimised(bool minimised) {
    if (run_.switching()) return;
    minimised ? pause(PauseReason::Minimised) : resume(PauseReason::Minimised);
}

void Program::windowMoved(int outerX, int outerY, bool byUser) {
    if (run_.switching() || !machine_ || machine_->display.fullScreen) return;
    machine_->settings.winPosX = outerX;
    machine_->settings.winPosY = outerY;
    if (!byUser || !started_) return;
    if (!moveSettled_) {
        moveSettled_ = new QTimer(this);
        moveSettled_->setSingleShot(true);
        connect(moveSettled_, &QTimer::timeout, this, [this] { resume(PauseReason::Move); });
    }
    pause(PauseReason::Move);
    moveSettled_->start(kMoveSettleMilliseconds);
}

void Program::requestClose() {
    // The window system refuses to close a window under a modal dialog.
    windowClosing();
    window_->hide();
}

void Program::windowClosing() {
    // No more frames; the event loop ends and main() shuts the program down.
    if (closing_) return;
    closing_ = true;
    if (loop_) loop_->stop();
    pause(PauseReason::Dialog);
    // A dialog still open (the window was closed from outside) ends too.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != window_.get() && widget->isVisible() && widget->isModal()) widget->close();
    if (closed) closed();
}

void Program::menuOpened(bool open) {
    if (run_.switching()) return;
    if (open) {
        if (openMenus_++ == 0) {
            menus().setEnabled(kPaste, QtClipboard::hasText());
            // Joysticks plugged in or pulled out since the last frame.
            inputDevices_->updateDevices();
            enableJoystickItems();
            pause(PauseReason::Menu);
        }
        return;
    }
    if (openMenus_ > 0) --openMenus_;
    // Moving from one menu of the bar to the next closes one before the
    // other opens: resume only when no menu opened meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (openMenus_ != 0) return;
        returnActivation();
        resume(PauseReason::Menu);
    });
}

void Program::mouseMoved() {
    showCursor();
}

void Program::screenChanged() {
    if (!started_ || run_.switching() || closing_) return;
    if (machine_->display.fullScreen) {
        window_->showFullScreen();
        return;
    }
    picture().setWindowScale(effectiveWindowScale());
    placeWindow();
}

void Program::pictureClicked(QPoint surfacePoint) {
    Machine& m = *machine_;
    if (m.display.splashCountdown != 0) m.display.endSplash();
    showCursor();
    switch (indicatorHitTest(m.display, surfacePoint.x(), surfacePoint.y())) {
    case DisplayModel::kDriveA: handleCommand(kDriveAOpen); break;
    case DisplayModel::kDriveB: handleCommand(kDriveBOpen); break;
    case DisplayModel::kCapsLock: m.keyMapper.toggleCapsLock(); break;
    case DisplayModel::kKanaLock: m.keyMapper.toggleKanaLock(); break;
    default: break;
    }
}

void Program::filesDropped(const std::vector<std::string>& paths, QPoint surfacePoint) {
    if (paths.empty() || !machine_ || run_.switching()) return;
    const std::string& path = paths.front();
    if (path.size() <= DiskMenus::kMaxDroppedPath && isSnapshotFile(path)) {
        snapshots_->snapshotPath = path;
        snapshots_->loadSnapshot(false);
        return;
    }
    const int hit = indicatorHitTest(machine_->display, surfacePoint.x(), surfacePoint.y());
    disks_->insertDropped(path, hit == DisplayModel::kDriveB ? 1 : 0);
}

void Program::anotherStart(const std::vector<std::string>& files) {
    window().bringForward();
    if (files.empty() || QApplication::activeModalWidget() || run_.paused(PauseReason::Dialog))
        return;
    filesDropped(files, QPoint(-1, -1));
}

void Program::contextMenu(QPoint surfacePoint, QPoint globalPos, bool fromKeyboard) {
    Machine& m = *machine_;
    MenuSet& menu = menus();
    QMenu* popup = menu.shortPopup();
    if (!fromKeyboard) {
        const int hit = indicatorHitTest(m.display, surfacePoint.x(), surfacePoint.y());
        if (hit == DisplayModel::kDriveA || hit == DisplayModel::kDriveB)
            popup = menu.driveMenu(hit);
        else if (m.display.fullScreen && picture().mapFromGlobal(globalPos).y() < 32)
            popup = menu.fullPopup();
    }
    openPopup(popup, globalPos);
}

void Program::openPopup(QMenu* menu, QPoint globalPos) {
    lastPopup_ = menu;
    menu->popup(globalPos);
}

void Program::keyPressed(int qtKey, Qt::KeyboardModifiers modifiers, uint8_t machineKey) {
    keyboard_->keyEvent(machineKey, true);
    Machine& m = *machine_;
    switch (qtKey) {
    // The host lock toggles cannot be read: each press toggles the emulated lock.
    case Qt::Key_CapsLock:
    case Qt::Key_Eisu_toggle: m.keyMapper.toggleCapsLock(); return;
    case Qt::Key_ScrollLock:
    case Qt::Key_Hiragana_Katakana:
    case Qt::Key_Katakana: m.keyMapper.toggleKanaLock(); return;
    case Qt::Key_NumLock: m.keyMapper.numLock = !m.keyMapper.numLock; return;
    case Qt::Key_F10: handleCommand(kFullScreen); return;
    default: break;
    }
    // Alt+1 ... Alt+0: drive A's history entries 1-10; with Shift, drive B's.
    if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier)) {
        int digit = -1;
        if (machineKey >= hostkey::kDigit1 && machineKey <= hostkey::kDigit0)
            digit = machineKey - hostkey::kDigit1;
        else if (machineKey == 0 && qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            digit = qtKey == Qt::Key_0 ? 9 : qtKey - Qt::Key_1;
        if (digit >= 0)
            handleCommand(kHistoryFirst + 2 * digit + ((modifiers & Qt::ShiftModifier) ? 1 : 0));
    }
}

void Program::keyReleased(int qtKey, uint8_t machineKey) {
    keyboard_->keyEvent(machineKey, false);
    Machine& m = *machine_;
    switch (qtKey) {
    case Qt::Key_F7:
        if (m.timing.previousCpuSpeed != m.timing.cpuSpeed)
            setCpuSpeedFromMenu(m.timing.previousCpuSpeed);
        break;
    case Qt::Key_F8: handleCommand(kReset); break;
    case Qt::Key_F9: handleCommand(kScreenshot); break;
    case Qt::Key_F11:
        if (m.display.fullScreen && run_.running())
            openPopup(menus().fullPopup(), picture().mapToGlobal(QPoint(5, 5)));
        break;
    case Qt::Key_F12: assignJoystick(lastMouseItem_ != 0 ? lastMouseItem_ : kJoy2Mouse); break;
    default: break;
    }
}

} // namespace kivrel::app
