// SPDX-License-Identifier: GPL-3.0-or-later
// The command routing of the desktop program: the menu commands (one table
// from command id to whether it runs with the emulation paused and what it
// does), the keys that stand for commands, clicks on the lamps, dropped
// files and files handed over by another start, and the states of the menu
// items that follow the machine.
#pragma once

#include <QObject>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kivrel {
class FileDialogs;
class UserInterface;
struct Settings;
} // namespace kivrel

namespace kivrel::app {

class ActionSet;
class DebuggerWindow;
class DiskMenus;
class MachineController;
class MainWindow;
class QtInputDevices;
class WindowControl;

class CommandRouter final : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kScreenshotTitle = "Bitmap画像のキャプチャー";
    static constexpr const char* kScreenshotRealSizeTitle = "Bitmap画像のキャプチャー(実サイズ)";
    // Followed by the count: characters the machine cannot type (kanji,
    // emoji ...) are left out of a paste.
    static constexpr const char* kPasteSkippedMessage = "入力できない文字を飛ばしました: ";
    static constexpr const char* kScreenshotSavedMessage = "画面を保存しました: ";
    // The on-screen messages.
    static constexpr const char* kPausedMessage = "一時停止";
    static constexpr const char* kFastForwardMessage = "早送り";
    static constexpr const char* kRewindMessage = "巻き戻し";
    static constexpr const char* kStateSavedMessage = "状態を保存しました";
    static constexpr const char* kStateLoadedMessage = "状態を復帰しました";
    static constexpr const char* kLoadUndoneMessage = "復帰する前の状態に戻しました";
    // "ドライブAに挿入しました: <title>", "ドライブAをイジェクトしました".
    static constexpr const char* kDiskInsertedMessage = "に挿入しました: ";
    static constexpr const char* kDiskEjectedMessage = "をイジェクトしました";
    // "スロット3に保存しました" ...
    static constexpr const char* kSlotSavedMessage = "に保存しました";
    static constexpr const char* kSlotLoadedMessage = "から復帰しました";
    static constexpr const char* kSlotEmptyMessage = "は空です";
    // Followed by "8MHz" or "NoWait".
    static constexpr const char* kSpeedMessage = "CPU速度: ";

    struct Parts {
        MachineController& controller;
        WindowControl& window;
        MainWindow& mainWindow;
        DiskMenus& disks;
        FileDialogs& fileDialogs;
        UserInterface& ui;
        QtInputDevices& inputs;
        Settings& settings;
        std::string autosavePath;
        // Where quick screenshots go; empty: the user's pictures folder's
        // "Kivrel" folder.
        std::string picturesDir;
    };

    explicit CommandRouter(const Parts& parts, QObject* parent = nullptr);
    ~CommandRouter() override;

    // Whether a command runs with the emulation paused.
    static bool commandPauses(int id);
    // The menu items' states from the settings and the machine (start-up).
    void setupMenuStates();
    void checkSpeedItem();
    void checkJoystickItems();
    // A joystick's items can be chosen while it is plugged in.
    void enableJoystickItems();
    // The mouse item last chosen (F12 chooses it again).
    int lastMouseItem() const { return lastMouseItem_; }
    bool saveScreenshot(bool realSize);
    // The machine's own dots as a PNG file in the pictures folder, named by
    // the time ("Kivrel-20240501-123456.png"); no dialog. The path written,
    // empty on failure (the message shown).
    std::string quickScreenshot();
    // The folder quick screenshots go to.
    std::string picturesFolder() const;
    // A short message over the picture (never part of the machine's picture).
    void notify(const QString& text);
    // The user's pause on or off (the Pause key, the menu): "一時停止" over
    // the picture while it lasts.
    void togglePause();
    // A held key (fast forward, rewind) goes down or up; the emulation pausing ends
    // the hold, whose key-up may never come.
    void beginHold(int id, int qtKey);
    void endHold();
    // The on-screen messages of the drives and the speed.
    void diskInserted(int drive);
    void diskEjected(int drive);
    void speedChanged(uint8_t speed);
    // State slots 0-9 ("スロット1" ... "スロット10"): files of fixed names
    // beside the automatic snapshot. Saving or loading one makes it the
    // slot quick save and load use; an empty slot loads nothing and says so.
    std::string slotPath(int slot) const;
    bool saveSlot(int slot);
    bool loadSlot(int slot);
    // The quick items name the slot; the load items of empty slots are greyed.
    void refreshSlotItems();
    // The debugger window (その他 - デバッガ): made with its debugger the
    // first time, shown and brought to the front every time. From then on
    // the machine's frames run through that debugger.
    DebuggerWindow& openDebugger();
    // The window once opened, else null.
    DebuggerWindow* debuggerWindow() const { return debugger_.get(); }

    // Whether the built-in ROM runs (the about box says so).
    bool builtInRom = false;
    // Writes the settings file, telling a failure (the settings sheet's OK).
    std::function<void()> writeSettingsFile;

  public Q_SLOTS:
    void handleCommand(int id);
    // A key of the main window went down or up (auto-repeats left out).
    void keyPressed(int qtKey, Qt::KeyboardModifiers modifiers, uint8_t machineKey);
    void keyReleased(int qtKey, Qt::KeyboardModifiers modifiers, uint8_t machineKey);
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
    void assignJoystick(int id);
    void pasteChanged(bool exists, bool running);
    // The first menu opens: the items that follow the host.
    void menusOpening();

  private:
    void setCpuSpeedFromMenu(uint8_t choice);
    void setFrameRate(int id);
    // The message over the picture while nothing else is shown: the pause's,
    // else fast forward's.
    void showLastingMessage();

    Parts p_;
    std::unique_ptr<DebuggerWindow> debugger_;
    int frameRateItem_ = 0;
    int lastMouseItem_ = 0;
    int heldCommand_ = 0;
    int heldKey_ = 0;
    // The key whose press ran a command: its release runs none (Shift+F12
    // loads a state, and letting go of Shift first must not make the F12
    // release take the mouse).
    int commandKey_ = 0;
};

} // namespace kivrel::app
