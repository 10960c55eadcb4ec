// The desktop program: its start-up and shutdown in their fixed order, the
// frames on Qt's event loop, the pause rule, the title, the screen modes,
// and the menu commands (commands.cpp).
//
// Start-up, in order (a failure shows its own message and abandons the
// start): the main window; the machine; the floppy controller's power-on
// reset; the settings; the system ROM and the kanji ROM; the video state and
// the window's layout; the window shown; the picture surface; the menus;
// the command line; the menu states; the sound; the machine reset; the
// whole picture drawn; the start-up snapshot or the disks; the sound
// volumes; then the emulation runs.
//
// Shutdown, in order: the trace and the printer capture closed, the sound
// released, the picture surface released, the machine's disks and window
// position taken into the settings, and the settings written.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/run_control.h"
#include "frontend/program_files.h"
#include "frontend/file_dialogs.h"
#include "host/sound_voices.h"
#include "frontend/user_interface.h"

class QMenu;
class QPoint;

namespace kivrel {
class DiskFileDialog;
class FdcSnapshotDrives;
class LibarchiveExtractor;
class Machine;
class SdlAudioDevice;
class SnapshotFile;
class VoiceMixer;
struct PixelFormat;
} // namespace kivrel

namespace kivrel::app {

class DiskFileChooser;
class DiskMenus;
class MainWindow;
class MenuRefreshingDrives;
class MenuSet;
class MenuPasteState;
class PictureWidget;
class QtClipboard;
class QtFileDialogs;
class QtHostKeyboard;
class QtInputDevices;
class QtUserInterface;

struct ProgramOptions {
    // Where the program keeps its files with a fixed name.
    ProgramFiles files;
    // The command line: up to two disk images and one snapshot.
    std::vector<std::string> arguments;
    // Stand-ins for the real host services (tests); null: the real ones.
    UserInterface* ui = nullptr;
    FileDialogs* fileDialogs = nullptr;
    SoundDevice* soundDevice = nullptr;
};

class Program final : public QObject, private FrameTarget {
  public:
    // The messages of the start-up and of the screen-mode switch.
    static constexpr const char* kNoMemoryMessage = "メモリの確保に失敗しました。";
    static constexpr const char* kDisplayFailedMessage =
        " DirectDrawの初期化に失敗しました。\n\n画面モードが「256色」になっているか確認してください"
        "。";
    static constexpr const char* kSoundFailedMessage =
        "DirectSoundの初期化に失敗しました。\nサウンド無しで継続します。";
    static constexpr const char* kModeSwitchFailedMessage = "画面モード切り替えに失敗しました。";
    static constexpr const char* kScreenshotTitle = "Bitmap画像のキャプチャー";
    static constexpr const char* kScreenshotRealSizeTitle = "Bitmap画像のキャプチャー(実サイズ)";
    // A moved window counts as still after this long without a move.
    static constexpr int kMoveSettleMilliseconds = 250;

    explicit Program(ProgramOptions options);
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The start-up sequence; false when it was abandoned (its message shown).
    bool start();
    // The shutdown sequence; the settings are written. Runs once.
    void shutdown();

    Machine& machine() { return *machine_; }
    // True when Kivrel's own ROM runs because no smcrom.dat was found.
    bool builtInRom() const { return builtInRom_; }
    MainWindow& window() { return *window_; }
    MenuSet& menus();
    PictureWidget& picture();
    QtHostKeyboard& keyboard() { return *keyboard_; }
    FrameLoop& loop() { return *loop_; }
    const RunControl& runControl() const { return run_; }
    uint8_t runState() const { return run_.runState(); }
    const ProgramFiles& files() const { return options_.files; }
    UserInterface& ui() { return *ui_; }
    SnapshotFile& snapshots() { return *snapshots_; }
    DiskMenus& disks() { return *disks_; }
    QtInputDevices& inputDevices() { return *inputDevices_; }

    // ---- the pause rule ----
    void pause(PauseReason reason);
    void resume(PauseReason reason);
    // Runs a modal piece (dialog, file dialog, error box) with the emulation paused.
    template <class F> auto paused(F&& f) {
        struct Hold {
            Program& p;
            ~Hold() { p.modalEnded(); }
        } hold{*this};
        modalStarted();
        return f();
    }
    void modalStarted();
    void modalEnded();

    // ---- window events ----
    void windowActivated(bool active);
    void windowMinimised(bool minimised);
    // The window's outer top-left corner moved; a move by the user holds the
    // emulation until the window has stood still for a moment.
    void windowMoved(int outerX, int outerY, bool byUser = false);
    void windowClosing();
    // Ends the program as the close box does, also while a dialog is open
    // (SIGTERM, SIGINT).
    void requestClose();
    // A key of the main window went down or up (auto-repeats left out).
    void keyPressed(int qtKey, Qt::KeyboardModifiers modifiers, uint8_t machineKey);
    void keyReleased(int qtKey, uint8_t machineKey);
    // The picture was clicked (surface coordinates).
    void pictureClicked(QPoint surfacePoint);
    // Files were dropped on the window, at a picture point (surface
    // coordinates): the first one is taken, a snapshot (".sm7") loaded, a
    // disk image inserted into drive A, or into drive B when dropped on
    // drive B's indicator.
    void filesDropped(const std::vector<std::string>& paths, QPoint surfacePoint);
    // Another start of the program named these files (a disk image or a
    // snapshot opened from the file manager): the window comes forward and
    // the first file is opened as a dropped one. While a dialog is open the
    // window only comes forward; the dialog is waiting for an answer.
    void anotherStart(const std::vector<std::string>& files);
    // A pop-up was asked for: at a picture point (surface coordinates,
    // globalPos its screen point), or from the keyboard.
    void contextMenu(QPoint surfacePoint, QPoint globalPos, bool fromKeyboard);
    void mouseMoved();
    void menuOpened(bool open);
    void screenChanged();

    // ---- commands (commands.cpp) ----
    void handleCommand(int id);
    // Whether a command runs with the emulation paused.
    static bool commandPauses(int id);
    void setCpuSpeedFromMenu(uint8_t choice);
    void switchScreenMode(bool fullScreen);
    void setWindowScale(int scale);
    bool saveScreenshot(bool realSize);
    void assignJoystick(int id);
    int lastMouseItem() const { return lastMouseItem_; }

    // The main window was closed.
    bool closing() const { return closing_; }
    // Called once when it closes: main() ends the event loop.
    std::function<void()> closed;
    // The pop-up last opened.
    QMenu* lastPopup() const { return lastPopup_; }
    // The size the window shows the picture at.
    int effectiveWindowScale() const;

  private:
    // ---- FrameTarget ----
    bool frameMayRun() override;
    bool noWait() override;
    uint16_t frameMilliseconds() override;
    void runFrame() override;
    bool secondElapsed(uint32_t milliseconds) override;

    // The one place the system ROM is read at start-up.
    bool loadSystemRom();
    // The title with the built-in ROM's mark after the version when it runs.
    std::string withRomMark(std::string title) const;
    PixelFormat surfaceFormat() const;
    bool createDisplay();
    void placeWindow();
    void setupMenuStates();
    void checkSpeedItem();
    void checkJoystickItems();
    // A joystick's items can be chosen while it is plugged in.
    void enableJoystickItems();
    void startRunning();
    void emulationPaused();
    void emulationResumed();
    void showCursor();
    void returnActivation();
    void redrawWholePicture();
    void openPopup(QMenu* menu, QPoint globalPos);
    void writeFrameLog() const;

    ProgramOptions options_;
    RunControl run_;
    std::unique_ptr<QtUserInterface> ownUi_;
    UserInterface* ui_ = nullptr;
    std::unique_ptr<QtFileDialogs> ownFileDialogs_;
    FileDialogs* fileDialogs_ = nullptr;
    std::unique_ptr<DiskFileChooser> diskChooser_;
    std::unique_ptr<LibarchiveExtractor> archives_;
    std::unique_ptr<VoiceMixer> mixer_;
    std::unique_ptr<SdlAudioDevice> sdlAudio_;
    std::unique_ptr<QtHostKeyboard> keyboard_;
    std::unique_ptr<QtClipboard> clipboard_;
    std::unique_ptr<MenuPasteState> pasteMenu_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<QtInputDevices> inputDevices_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<FdcSnapshotDrives> snapshotDrives_;
    std::unique_ptr<DiskMenus> disks_;
    std::unique_ptr<MenuRefreshingDrives> refreshingDrives_;
    std::unique_ptr<SnapshotFile> snapshots_;
    std::unique_ptr<FrameLoop> loop_;

    bool started_ = false;
    bool builtInRom_ = false; // Kivrel's own ROM runs: no smcrom.dat was found
    bool shutDown_ = false;
    bool closing_ = false;
    int modalDepth_ = 0;
    int openMenus_ = 0;
    QTimer* moveSettled_ = nullptr;
    int frameRateItem_ = 40021;
    int lastMouseItem_ = 0;
    bool cursorShown_ = true;
    int cursorIdleSeconds_ = 0;
    QMenu* lastPopup_ = nullptr;
};

} // namespace kivrel::app
