// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program on the offscreen platform, for the widget tests: a
// Program started in a temporary folder with the typewriter test program as
// its system ROM, scripted file dialogs, recorded error boxes and no sound
// card. Frames are run by the tests themselves (the frame loop is stopped).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/actions.h"
#include "app/commands.h"
#include "app/machine_controller.h"
#include "app/picture_widget.h"
#include "app/program.h"
#include "app/run_control.h"
#include "app/window_control.h"
#include "frontend/file_dialogs.h"
#include "frontend/program_files.h"
#include "frontend/sound_device.h"
#include "frontend/user_interface.h"
#include "machine/machine.h"
#include "sound/voice_mixer.h"
#include "support/test_machine.h"

namespace kivrel::app {

namespace fs = std::filesystem;

// Opens nothing: the samples are pulled by nobody.
class SilentSoundDevice final : public SoundDevice {
  public:
    bool openDevice(SampleSource&) override { return open = true; }
    void closeDevice() override { open = false; }
    bool open = false;
};

// Scripted answers; each dialog also records the run state it was opened in.
class RecordingDialogs final : public FileDialogs {
  public:
    FileDialogResult openFile(const FileDialogRequest& request) override {
        runStates.push_back(program ? program->runState() : 0xFF);
        return script.openFile(request);
    }
    FileDialogResult saveFile(const FileDialogRequest& request) override {
        runStates.push_back(program ? program->runState() : 0xFF);
        return script.saveFile(request);
    }
    ScriptedFileDialogs script;
    std::vector<uint8_t> runStates;
    Program* program = nullptr;
};

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Handles events until the condition holds, at most for a few seconds.
inline bool eventually(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// X11 key codes (evdev codes + 8) of the keys the tests press.
constexpr uint32_t kX11A = 38, kX11B = 56, kX11Digit1 = 10, kX11F7 = 73, kX11F8 = 74, kX11F9 = 75,
                   kX11F10 = 76, kX11F12 = 96;

class ProgramTest : public ::testing::Test {
  public:
    ProgramTest() {
        writeBytes(dir.file("smcrom.dat"), test::readBinary(KIVREL_Z80_DIR "/typewriter.bin"));
        // The splash would cover the picture the tests look at.
        std::ofstream(dir.file("Kivrel.ini")) << "[Kivrel]\nDispSplash=false\nWindowScale=1\n";
    }
    ~ProgramTest() override {
        if (program) program->shutdown();
    }

    bool start(std::vector<std::string> arguments = {}) {
        ProgramOptions options;
        options.files = ProgramFiles::inDirectory(dir.path());
        options.arguments = std::move(arguments);
        options.ui = &ui;
        options.fileDialogs = &dialogs;
        options.soundDevice = &sound;
        options.picturesDir = dir.file("pictures");
        program = std::make_unique<Program>(std::move(options));
        dialogs.program = program.get();
        const bool started = program->start();
        // Frames run only when a test runs them.
        if (started) program->controller().loop().stop();
        return started;
    }
    Machine& machine() { return program->machine(); }
    MachineCore& core() { return MachineCoreAccess::core(machine()); }
    DisplaySurface& display() { return program->controller().display(); }
    ActionSet& menus() { return program->actions(); }
    bool checked(int id) { return menus().action(id)->isChecked(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            program->controller().frame();
    }
    void key(QEvent::Type type, int qtKey, uint32_t x11Code,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(type, qtKey, modifiers, x11Code, 0, 0);
        QApplication::sendEvent(&program->picture(), &event);
    }
    void tap(int qtKey, uint32_t x11Code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        key(QEvent::KeyPress, qtKey, x11Code, modifiers);
        key(QEvent::KeyRelease, qtKey, x11Code, modifiers);
    }
    bool soundOn() { return core().mixer.soundOn(); }
    // The character the typewriter wrote at a cell of row 2.
    uint8_t typedAt(int column) { return machine().debug().cram()[2 * 80 + column]; }

    test::TempDir dir;
    RecordingUserInterface ui;
    RecordingDialogs dialogs;
    SilentSoundDevice sound;
    std::unique_ptr<Program> program;
};

} // namespace kivrel::app
