// SPDX-License-Identifier: GPL-3.0-or-later
// One running machine with everything a front-end keeps around it: the
// settings it came from, the picture surface, the disk files, snapshots,
// the trace, printer and dump files, and the host's input devices handed to
// the machine before each frame. The desktop program, the headless runner
// and the browser page each build one and drive it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/data_output.h"
#include "frontend/disk_files.h"
#include "frontend/display_surface.h"
#include "frontend/memory_view.h"
#include "frontend/program_files.h"
#include "frontend/settings.h"
#include "frontend/snapshot_file.h"
#include "machine/machine.h"

namespace kivrel {

class ArchiveExtractor;
class DiskFileDialog;
class DisplayHost;
class FileDialogs;
class HostClock;
class HostInputDevices;
class HostKeyboard;
class UserInterface;

struct SessionServices {
    UserInterface* ui = nullptr;          // error boxes; null: none shown
    FileDialogs* fileDialogs = nullptr;   // the snapshot dialogs; null cancels them
    DiskFileDialog* diskDialog = nullptr; // asks for a disk that is gone
    ArchiveExtractor* archives = nullptr; // disks inside zip and lzh archives
    DisplayHost* display = nullptr;       // where the picture is shown
    HostClock* clock = nullptr;           // the machine's seed, disk syncs, the splash
    HostKeyboard* keyboard = nullptr;     // key events; null: none
    HostInputDevices* inputs = nullptr;   // joysticks and mouse; null: none
};

// Runs the machine's frames in the session's place: a debugger, which may
// stop a frame early or run none while the machine is paused.
class FrameRunner {
  public:
    // Runs the machine's frame; true when it produced a picture.
    virtual bool runMachineFrame() = 0;

  protected:
    ~FrameRunner() = default;
};

class Session final : private SnapshotDrives {
  public:
    Session(const ProgramFiles& files, Settings& settings, const SessionServices& services);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Makes the machine from the ROM images and the settings' options; the
    // picture surface, disk files, snapshots and debug files come with it.
    void createMachine(std::vector<uint8_t> systemRom, std::vector<uint8_t> kanjiRom);
    bool hasMachine() const { return machine_ != nullptr; }

    Machine& machine() { return *machine_; }
    DisplaySurface& display() { return *display_; }
    DiskFiles& disks() { return disks_; }
    SnapshotFile& snapshots() { return *snapshots_; }
    TraceFiles& trace() { return trace_; }
    PrinterCapture& printer() { return printer_; }
    DataOutput& dataOutput() { return dataOutput_; }
    DebugViewState& debugViews() { return debugViews_; }
    Settings& settings() { return settings_; }
    const ProgramFiles& files() const { return files_; }
    UserInterface& ui() { return *ui_; }

    // The settings' machine options to the machine, and the display's.
    void applySettings();
    // What the machine changed itself (the locks, the speed) and the disks
    // in the drives back into the settings.
    void storeSettings();

    // One frame: the host's keys, joysticks and mouse handed to the
    // machine, the frame run, the disks' due syncs, the picture brought
    // onto the surface. True when a picture was presented.
    bool runFrame();
    // Frames run through runner from now on (null: the machine's own).
    void setFrameRunner(FrameRunner* runner) { frameRunner_ = runner; }
    // The frames shown since the last call (the title's fps): every frame
    // the FrameRate option shows, whether its picture changed or not.
    uint16_t takePresentedFrames();

  private:
    // ---- SnapshotDrives ----
    void syncWrites() override { disks_.syncWrites(); }
    void restoreDrives(const std::array<std::string, 2>& paths, const std::array<bool, 2>& protect,
                       const std::array<bool, 2>& untrusted) override {
        disks_.restoreDrives(paths, protect, untrusted);
    }
    std::array<std::string, 2> diskPaths() const override { return disks_.paths(); }

    void handInput();

    ProgramFiles files_;
    FrameRunner* frameRunner_ = nullptr;
    Settings& settings_;
    SessionServices services_;
    std::unique_ptr<UserInterface> ownUi_;
    UserInterface* ui_;
    DiskFiles disks_;
    TraceFiles trace_;
    PrinterCapture printer_;
    DataOutput dataOutput_;
    DebugViewState debugViews_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<DisplaySurface> display_;
    std::unique_ptr<SnapshotFile> snapshots_;
    uint16_t presentedFrames_ = 0;
};

} // namespace kivrel
