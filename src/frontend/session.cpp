// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/session.h"

#include <array>

#include "frontend/host_input_devices.h"
#include "frontend/host_keyboard.h"
#include "frontend/user_interface.h"

namespace kivrel {

Session::Session(const ProgramFiles& files, Settings& settings, const SessionServices& services)
    : files_(files), settings_(settings), services_(services),
      ownUi_(services.ui ? nullptr : std::make_unique<SilentUserInterface>()),
      ui_(services.ui ? services.ui : ownUi_.get()),
      disks_(settings, {ui_, services.diskDialog, services.archives, services.clock}),
      trace_(files_.fixedDir, *ui_), printer_(files_.fixedDir, *ui_),
      dataOutput_(files_.fixedDir, *ui_) {}

Session::~Session() {
    // The written disks are synced before the machine goes.
    disks_.syncWrites();
    if (machine_) trace_.stop(*machine_);
    printer_.close();
}

void Session::createMachine(std::vector<uint8_t> systemRom, std::vector<uint8_t> kanjiRom) {
    MachineConfig config;
    config.systemRom = std::move(systemRom);
    config.kanjiRom = std::move(kanjiRom);
    config.options = settings_;
    MachineServices services;
    services.clock = services_.clock;
    services.disks = &disks_;
    services.printer = &printer_;
    services.trace = &trace_;
    machine_ = std::make_unique<Machine>(config, services);
    disks_.attach(*machine_);
    display_ = std::make_unique<DisplaySurface>(*machine_, services_.display, services_.clock);
    SnapshotDrives* drives = this;
    snapshots_ = std::make_unique<SnapshotFile>(*machine_, settings_, files_.fixedDir, *ui_,
                                                services_.fileDialogs, drives);
    applySettings();
}

void Session::applySettings() {
    if (!machine_) return;
    machine_->setOptions(settings_);
    display_->options = {settings_.dispLed, settings_.dispSplash, settings_.line400};
    display_->chooseIndicatorLayout();
}

void Session::storeSettings() {
    if (!machine_) return;
    const MachineOptions& options = machine_->options();
    settings_.capsLock = options.capsLock;
    settings_.kanaLock = options.kanaLock;
    settings_.cpuSpeed = options.cpuSpeed;
    // A disk a snapshot from elsewhere brought in is not kept: at the next
    // start it would come in writable.
    settings_.diskA = disks_.settingsPath(0);
    settings_.diskB = disks_.settingsPath(1);
}

void Session::handInput() {
    if (HostKeyboard* keyboard = services_.keyboard) {
        std::array<HostKeyEvent, HostKeyboard::kMaxEvents> events;
        size_t count = 0;
        KeyFetchResult result = keyboard->fetchKeyEvents(events, count);
        if (result == KeyFetchResult::InputLost) {
            keyboard->acquire();
            result = keyboard->fetchKeyEvents(events, count);
        }
        if (result != KeyFetchResult::Ok) {
            count = 0;
            machine_->releaseKeys();
        }
        for (size_t i = 0; i < count; ++i)
            machine_->keyEvent(events[i].key, events[i].down);
    }
    if (HostInputDevices* inputs = services_.inputs) {
        inputs->updateDevices();
        for (int j = 0; j < HostInputDevices::kJoysticks; ++j) {
            JoystickInput input;
            input.present = inputs->joystickPresent(j);
            if (input.present) {
                input.poll = inputs->pollJoystick(j, input.reading);
                input.buttonCount = inputs->joystickButtonCount(j);
            }
            machine_->setJoystick(j, input);
        }
        MouseReading mouse;
        const bool available = inputs->readMouse(mouse);
        machine_->setMouseAvailable(available);
        if (available) machine_->addMouseMotion(mouse);
    }
}

bool Session::runFrame() {
    handInput();
    const bool shown = frameRunner_ ? frameRunner_->runMachineFrame() : machine_->runFrame();
    disks_.syncDueWrites();
    if (!shown) return false;
    // A frame counts as shown also when its picture did not change (or
    // changed only colours, which an 8-bit surface takes without a present).
    ++presentedFrames_;
    return display_->update();
}

uint16_t Session::takePresentedFrames() {
    const uint16_t frames = presentedFrames_;
    presentedFrames_ = 0;
    return frames;
}

} // namespace kivrel
