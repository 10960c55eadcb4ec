// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program: who owns what, and its start-up and shutdown in
// their fixed order. The emulation is the machine controller's, the window
// the window control's, the commands the command router's; the program
// makes them, wires the main window's signals to them and takes them down.
//
// Start-up, in order (a failure shows its own message and abandons the
// start): the main window; the settings; the system ROM and the kanji ROM
// with the machine; the window's layout; the window shown; the picture
// surface; the command line; the menu states; the sound; the whole picture
// drawn; the start-up snapshot or the disks; then the emulation runs.
//
// Shutdown, in order: the frames stopped, the trace and the printer capture
// closed, the sound released, the picture surface released, the machine's
// disks and options taken into the settings, and the settings written.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/program_files.h"
#include "frontend/settings.h"

namespace kivrel {
class FileDialogs;
class LibarchiveExtractor;
class Machine;
class SoundDevice;
class SdlAudioDevice;
class UserInterface;
} // namespace kivrel

namespace kivrel::app {

class ActionSet;
class CommandRouter;
class DiskFileChooser;
class DiskMenus;
class MachineController;
class MainWindow;
class PictureWidget;
class QtFileDialogs;
class QtHostKeyboard;
class QtInputDevices;
class QtUserInterface;
class WindowControl;

struct ProgramOptions {
    // Where the program keeps its files with a fixed name.
    ProgramFiles files;
    // The command line: up to two disk images and one snapshot.
    std::vector<std::string> arguments;
    // Stand-ins for the real host services (tests); null: the real ones.
    UserInterface* ui = nullptr;
    FileDialogs* fileDialogs = nullptr;
    SoundDevice* soundDevice = nullptr;
    // Where quick screenshots go; empty: the user's pictures folder's
    // "Kivrel" folder.
    std::string picturesDir;
};

class Program final : public QObject {
  public:
    static constexpr const char* kNoMemoryMessage = "メモリの確保に失敗しました。";

    explicit Program(ProgramOptions options);
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The start-up sequence; false when it was abandoned (its message shown).
    bool start();
    // The shutdown sequence; the settings are written. Runs once.
    void shutdown();

    MachineController& controller() { return *controller_; }
    WindowControl& windowControl() { return *windowControl_; }
    CommandRouter& commands() { return *commands_; }
    Machine& machine();
    MainWindow& window() { return *window_; }
    ActionSet& actions();
    PictureWidget& picture();
    QtHostKeyboard& keyboard() { return *keyboard_; }
    QtInputDevices& inputDevices() { return *inputDevices_; }
    DiskMenus& disks() { return *disks_; }
    Settings& settings() { return settings_; }
    const ProgramFiles& files() const { return options_.files; }
    UserInterface& ui() { return *ui_; }
    uint8_t runState() const;
    // True when Kivrel's own ROM runs because no smcrom.dat was found.
    bool builtInRom() const;

    // Called once when the main window closes: main() ends the event loop.
    std::function<void()> closed;

  private:
    void connectWindow();
    void writeFrameLog() const;
    // The machine's disks and options taken into the settings, then the
    // settings file written; a failure is told.
    void writeSettingsFile();

    ProgramOptions options_;
    Settings settings_;
    std::unique_ptr<QtUserInterface> ownUi_;
    UserInterface* ui_ = nullptr;
    std::unique_ptr<QtFileDialogs> ownFileDialogs_;
    FileDialogs* fileDialogs_ = nullptr;
    std::unique_ptr<DiskFileChooser> diskChooser_;
    std::unique_ptr<LibarchiveExtractor> archives_;
    std::unique_ptr<SdlAudioDevice> sdlAudio_;
    std::unique_ptr<QtHostKeyboard> keyboard_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<QtInputDevices> inputDevices_;
    std::unique_ptr<MachineController> controller_;
    std::unique_ptr<WindowControl> windowControl_;
    std::unique_ptr<DiskMenus> disks_;
    std::unique_ptr<CommandRouter> commands_;

    bool started_ = false;
    bool shutDown_ = false;
};

} // namespace kivrel::app
