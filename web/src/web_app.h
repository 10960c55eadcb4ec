// SPDX-License-Identifier: GPL-3.0-or-later
// The browser page's front-end: one Session with the page's host services.
// The page's script (web/shell/kivrel-page.js) drives it through the C
// functions of web_exports.cpp: it paces the frames, shows the surface on
// its canvas, hands over keys and gamepads, plays the samples through an
// AudioWorklet and keeps the files in the browser's storage.
//
// Files, as the page lays them out in the emscripten file system:
//   /kivrel/          the user's folder, kept in IndexedDB: Kivrel.ini,
//                     smcrom.dat and kanjirom.dat when given, the record of
//                     the disks the snapshots named
//   /kivrel/disks/    the disk images the user opened, copied in: the
//                     machine writes into these copies, which stay written
//   /opt/kivrel/      read only, built into the page: the demonstration
//                     disk and the disk sounds
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "frontend/disk_file_dialog.h"
#include "frontend/display_host.h"
#include "frontend/host_input_devices.h"
#include "frontend/host_keyboard.h"
#include "frontend/session.h"
#include "frontend/sound_device.h"
#include "frontend/system_rom.h"
#include "frontend/user_interface.h"
#include "host/host_clock.h"
#include "web_archive.h"

namespace kivrel::web {

inline constexpr const char* kUserDir = "/kivrel/";
inline constexpr const char* kDiskDir = "/kivrel/disks/";
inline constexpr const char* kBuiltinDir = "/opt/kivrel/";

// The surface as the canvas takes it: RGBA bytes. The rectangles the
// surface presents are only joined into one; its pixels are turned into
// RGBA when the script takes the changes to draw them, once per shown
// frame however many frames ran (NoWait runs dozens).
class CanvasHost final : public DisplayHost {
  public:
    void present(const SurfaceView& surface, const SurfaceRect& rect) override;
    void paletteChanged(const SurfaceView& surface) override;
    void resizeWindow(int clientWidth, int clientHeight) override;

    const uint8_t* pixels() const { return rgba_.data(); }
    int width() const { return width_; }
    int height() const { return height_; }
    // The changed rectangle (left, top, right, bottom) brought into the
    // RGBA pixels from the surface; false when nothing changed.
    bool takeChanges(const SurfaceView& surface, std::array<int32_t, 4>& rect);

  private:
    void mark(const SurfaceRect& rect);
    std::vector<uint8_t> rgba_;
    int width_ = 0;
    int height_ = 0;
    SurfaceRect dirty_;
};

// Error boxes become messages on the page.
class PageMessages final : public UserInterface {
  public:
    void showError(const std::string& text) override;
};

// Keys the page's script queued since the last frame.
class PageKeyboard final : public HostKeyboard {
  public:
    void push(uint8_t key, bool down);
    void clear() { queue_.clear(); }
    KeyFetchResult fetchKeyEvents(std::span<HostKeyEvent> out, size_t& count) override;
    bool acquire() override { return true; }
    void unacquire() override { queue_.clear(); }

  private:
    std::deque<HostKeyEvent> queue_;
};

// The gamepads the script read before the frame, as joysticks 0 and 1; the
// page has no mouse for the machine.
class PageGamepads final : public HostInputDevices {
  public:
    std::array<JoystickInput, kJoysticks> pads{};

    bool joystickPresent(int joystick) const override { return pad(joystick).present; }
    int joystickButtonCount(int joystick) const override { return pad(joystick).buttonCount; }
    std::string joystickName(int) const override { return {}; }
    std::string joystickButtonName(int, int) const override { return {}; }
    JoystickPoll pollJoystick(int joystick, JoystickReading& out) override;
    bool readMouse(MouseReading&) override { return false; }
    void setMouseExclusive(bool) override {}
    void acquire() override {}
    void unacquire() override {}

  private:
    const JoystickInput& pad(int joystick) const { return pads[static_cast<size_t>(joystick & 1)]; }
};

// A snapshot's disk that is not at the path it names is looked for among
// the stored disks by its file name (a snapshot from the desktop program
// names the disk's path there).
class StoredDiskFinder final : public DiskFileDialog {
  public:
    explicit StoredDiskFinder(UserInterface& ui) : ui_(ui) {}
    bool chooseDiskFile(const DiskFileRequest& request, DiskFileChoice& choice) override;

  private:
    UserInterface& ui_;
};

// The samples are rendered by the page after each frame; nothing pulls.
class PageSoundDevice final : public SoundDevice {
  public:
    bool openDevice(SampleSource& source) override {
        source_ = &source;
        return true;
    }
    void closeDevice() override { source_ = nullptr; }
    SampleSource* source() const { return source_; }

  private:
    SampleSource* source_ = nullptr;
};

// Why a disk could not go in, as the page tells it.
enum class InsertResult : int32_t { Inserted = 0, BadFile = 1, TooLarge = 2, LzhArchive = 3 };

class WebApp {
  public:
    // seed: a fixed clock reading those seconds (repeatable runs), else the
    // system clock.
    explicit WebApp(const uint32_t* seed);
    ~WebApp();

    // Reads the settings and the ROM images, makes the machine and puts in
    // the disks the settings name; on the first start the demonstration
    // disk is copied to the stored disks and goes into drive A.
    void start();
    // The machine again from the ROM images now stored (a ROM the user gave
    // or took away), the disks kept in their drives.
    void restartMachine();

    // One frame; with sound on its samples (16 or 17 ms) rendered into
    // samples(). Returns the frame's milliseconds, plus 256 when a picture
    // was presented.
    int32_t runFrame();
    const float* samples() const { return samples_.data(); }
    int32_t sampleCount() const { return sampleCount_; }
    // True when samples are rendered from now on (false: the NoSound option).
    bool startSound();
    void stopSound();
    void pauseSound(bool paused);

    InsertResult insertDisk(int drive, const std::string& path);
    void ejectDisk(int drive);
    bool saveSnapshot(const std::string& path);
    bool loadSnapshot(const std::string& path);

    // The settings written to Kivrel.ini, with the drives' disks.
    bool saveSettings();
    void setOption(const std::string& name, int32_t value);

    // The indicator under a surface point: 0 A, 1 B, 2 CAPS, 3 KANA, -1 none.
    int indicatorAt(int x, int y) const;
    // The page's status as a JSON object (title, ROM, drives, lamps, options).
    const std::string& status();
    // The title with the frame rate and clock, once a second.
    const std::string& titleTick(uint32_t milliseconds);

    Session& session() { return *session_; }
    Machine& machine() { return session_->machine(); }
    CanvasHost& canvas() { return canvas_; }
    PageKeyboard& keyboard() { return keyboard_; }
    PageGamepads& gamepads() { return gamepads_; }
    PageMessages& messages() { return messages_; }

  private:
    void createMachine();
    std::string withRomMark(std::string title) const;

    std::unique_ptr<HostClock> clock_;
    PageMessages messages_;
    StoredDiskFinder finder_{messages_};
    WebArchiveExtractor archives_;
    CanvasHost canvas_;
    PageKeyboard keyboard_;
    PageGamepads gamepads_;
    PageSoundDevice sound_;
    ProgramFiles files_;
    Settings settings_;
    std::unique_ptr<Session> session_;
    SystemRomSource romSource_ = SystemRomSource::None;
    bool soundOn_ = false;
    bool soundPaused_ = false; // no samples are rendered
    std::vector<int16_t> mix_;
    std::vector<float> samples_;
    int32_t sampleCount_ = 0;
    std::string status_;
    std::string title_;
};

} // namespace kivrel::web
