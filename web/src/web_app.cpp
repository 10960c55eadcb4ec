// SPDX-License-Identifier: GPL-3.0-or-later
#include "web_app.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/host_file.h"
#include "frontend/main_loop_logic.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "frontend/sound_startup.h"
#include "rom/builtin_rom.h"

namespace kivrel::web {

#ifdef __EMSCRIPTEN__
// The page's script shows the message (kivrel-page.js, Module.kivrelMessage).
EM_JS(void, pageShowError, (const char* text), {
    if (Module["kivrelMessage"]) Module["kivrelMessage"](UTF8ToString(text));
});
#else
// Without a page (the native build): the message on standard error.
void pageShowError(const char* text) {
    std::fprintf(stderr, "%s\n", text);
}
#endif

namespace {

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool endsWithIgnoringCase(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

void appendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void appendJsonField(std::string& out, const char* name, const std::string& value) {
    out += '"';
    out += name;
    out += "\":";
    appendJsonString(out, value);
    out += ',';
}

void appendJsonField(std::string& out, const char* name, long long value) {
    out += '"';
    out += name;
    out += "\":";
    out += std::to_string(value);
    out += ',';
}

} // namespace

// ---------------------------------------------------------------- canvas

void CanvasHost::present(const SurfaceView& surface, const SurfaceRect& rect) {
    if (surface.width != width_ || surface.height != height_) {
        width_ = surface.width;
        height_ = surface.height;
        rgba_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
        dirty_ = {};
        mark({0, 0, width_, height_});
        return;
    }
    mark(rect);
}

void CanvasHost::paletteChanged(const SurfaceView& surface) {
    mark({0, 0, surface.width, surface.height});
}

void CanvasHost::resizeWindow(int, int) {}

void CanvasHost::mark(const SurfaceRect& rect) {
    SurfaceRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_),
                  std::min(rect.bottom, height_)};
    if (r.empty()) return;
    if (dirty_.empty()) {
        dirty_ = r;
        return;
    }
    dirty_.left = std::min(dirty_.left, r.left);
    dirty_.top = std::min(dirty_.top, r.top);
    dirty_.right = std::max(dirty_.right, r.right);
    dirty_.bottom = std::max(dirty_.bottom, r.bottom);
}

bool CanvasHost::takeChanges(const SurfaceView& surface, std::array<int32_t, 4>& rect) {
    if (dirty_.empty() || !surface.pixels || surface.width != width_ || surface.height != height_)
        return false;
    const SurfaceRect r = dirty_;
    dirty_ = {};
    const int bytes = surface.format.bytesPerPixel();
    for (int y = r.top; y < r.bottom; ++y) {
        const uint8_t* from = surface.pixels + static_cast<size_t>(y) * surface.pitch +
                              static_cast<size_t>(r.left) * bytes;
        uint8_t* to = &rgba_[(static_cast<size_t>(y) * width_ + r.left) * 4];
        if (bytes == 4) {
            // Blue, green, red, unused to red, green, blue, opaque.
            for (int x = r.left; x < r.right; ++x, from += 4, to += 4) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = 255;
            }
            continue;
        }
        for (int x = r.left; x < r.right; ++x, from += bytes, to += 4) {
            const HostColour c =
                surface.format.indexed() ? (*surface.palette)[*from] : surface.format.decode(from);
            to[0] = c.red;
            to[1] = c.green;
            to[2] = c.blue;
            to[3] = 255;
        }
    }
    rect = {r.left, r.top, r.right, r.bottom};
    return true;
}

// ---------------------------------------------------------------- services

void PageMessages::showError(const std::string& text) {
    pageShowError(text.c_str());
}

void PageKeyboard::push(uint8_t key, bool down) {
    if (key == 0) return;
    // A page that was not looked at for long keeps only the latest keys.
    if (queue_.size() >= 256) queue_.pop_front();
    queue_.push_back({key, down});
}

KeyFetchResult PageKeyboard::fetchKeyEvents(std::span<HostKeyEvent> out, size_t& count) {
    count = std::min(out.size(), queue_.size());
    std::copy_n(queue_.begin(), count, out.begin());
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
    return KeyFetchResult::Ok;
}

JoystickPoll PageGamepads::pollJoystick(int joystick, JoystickReading& out) {
    const JoystickInput& p = pad(joystick);
    if (!p.present) return JoystickPoll::ReadFailed;
    out = p.reading;
    return JoystickPoll::Ok;
}

bool StoredDiskFinder::chooseDiskFile(const DiskFileRequest& request, DiskFileChoice& choice) {
    const std::string stored = kDiskDir + request.proposedName;
    if (!request.proposedName.empty() && request.proposedName.find('/') == std::string::npos &&
        fileExists(stored)) {
        choice.path = stored;
        choice.readOnly = false;
        return true;
    }
    ui_.showError(std::string(request.drive == 0 ? "ドライブA" : "ドライブB") + ": 「" +
                  request.proposedName + "」が保存済みのディスクにありません。");
    return false;
}

// ---------------------------------------------------------------- the app

WebApp::WebApp(const uint32_t* seed) {
    if (seed)
        clock_ = std::make_unique<FixedHostClock>(*seed);
    else
        clock_ = std::make_unique<SystemHostClock>();
    files_.programDir = kUserDir;
    files_.fixedDir = kUserDir;
    files_.sharedDir = kBuiltinDir;
}

WebApp::~WebApp() {
    stopSound();
}

void WebApp::start() {
    std::error_code ec;
    std::filesystem::create_directories(kDiskDir, ec);
    const bool firstStart = !fileExists(files_.settingsPath());
    readSettings(files_.settingsPath(), settings_);
    // The page has no splash picture: the machine's own start-up is shown.
    settings_.dispSplash = false;
    if (firstStart) {
        // Gamepads work without a trip to the settings: the first two are
        // the machine's joysticks.
        settings_.joyKey1 = 1;
        settings_.joyKey2 = 2;
        // The demonstration disk, as a copy of the user's own so that the
        // game keeps its best score.
        const std::string demo = std::string(kDiskDir) + ProgramFiles::kDemoDiskFileName;
        std::filesystem::copy_file(std::string(kBuiltinDir) + ProgramFiles::kDemoDiskFileName, demo,
                                   std::filesystem::copy_options::skip_existing, ec);
        if (fileExists(demo)) settings_.diskA = demo;
    }
    createMachine();
    session_->disks().restoreDrives({settings_.diskA, settings_.diskB}, {false, false});
    if (firstStart) saveSettings();
}

void WebApp::createMachine() {
    const bool wasSounding = soundOn_;
    stopSound();
    std::array<std::string, 2> paths;
    if (session_) {
        paths = session_->disks().paths();
        session_.reset();
    }
    SessionServices services;
    services.ui = &messages_;
    services.diskDialog = &finder_;
    services.archives = &archives_;
    services.display = &canvas_;
    services.clock = clock_.get();
    services.keyboard = &keyboard_;
    services.inputs = &gamepads_;
    session_ = std::make_unique<Session>(files_, settings_, services);
    SystemRomChoice rom = chooseSystemRom(files_, {}, messages_);
    if (rom.source == SystemRomSource::None) {
        // The stored ROM could not be read: the built-in one runs.
        const std::span<const uint8_t> builtin = builtinSystemRom();
        rom.image.assign(builtin.begin(), builtin.end());
        rom.source = SystemRomSource::BuiltIn;
    }
    romSource_ = rom.source;
    session_->createMachine(std::move(rom.image), readKanjiRom(files_, {}));
    session_->display().create(PixelFormat::bgrx32());
    if (!paths[0].empty() || !paths[1].empty())
        session_->disks().restoreDrives(paths, {false, false});
    if (wasSounding) startSound();
}

void WebApp::restartMachine() {
    session_->storeSettings();
    createMachine();
}

int32_t WebApp::runFrame() {
    const bool presented = session_->runFrame();
    const uint16_t milliseconds = machine().frameMilliseconds();
    sampleCount_ = 0;
    if (soundOn_ && !soundPaused_ && sound_.source()) {
        const size_t count = static_cast<size_t>(milliseconds) * SampleSource::kOutputRate / 1000;
        mix_.resize(count);
        samples_.resize(count);
        sound_.source()->renderSamples(mix_.data(), count);
        for (size_t i = 0; i < count; ++i)
            samples_[i] = static_cast<float>(mix_[i]) * (1.0f / 32768.0f);
        sampleCount_ = static_cast<int32_t>(count);
    }
    return milliseconds + (presented ? 256 : 0);
}

bool WebApp::startSound() {
    if (soundOn_) return true;
    std::string damaged;
    if (!kivrel::startSound(machine(), sound_, files_, &damaged)) return false;
    // With the NoSound option the start succeeds without a device.
    soundOn_ = sound_.source() != nullptr;
    if (soundOn_ && soundPaused_) machine().pauseSound(true);
    return soundOn_;
}

void WebApp::stopSound() {
    if (!session_ || !session_->hasMachine()) return;
    kivrel::stopSound(machine(), sound_);
    soundOn_ = false;
}

void WebApp::pauseSound(bool paused) {
    soundPaused_ = paused;
    if (soundOn_) machine().pauseSound(paused);
}

InsertResult WebApp::insertDisk(int drive, const std::string& path) {
    if (endsWithIgnoringCase(path, ".lzh")) return InsertResult::LzhArchive;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return InsertResult::BadFile;
    if (size > Machine::kMaxDiskImage) return InsertResult::TooLarge;
    if (!session_->disks().insert(drive, path, false)) return InsertResult::BadFile;
    recordInHistory(settings_, path, session_->disks().diskTitle(drive));
    saveSettings();
    return InsertResult::Inserted;
}

void WebApp::ejectDisk(int drive) {
    session_->disks().eject(drive);
    saveSettings();
}

bool WebApp::saveSnapshot(const std::string& path) {
    SnapshotFile& snapshots = session_->snapshots();
    snapshots.snapshotPath = path;
    return snapshots.saveSnapshot(false);
}

bool WebApp::loadSnapshot(const std::string& path) {
    HostFile file;
    if (!file.open(path, HostFile::Mode::Read)) {
        messages_.showError(kMessageCannotOpen);
        return false;
    }
    std::vector<uint8_t> bytes(kSnapshotFileSize);
    bytes.resize(file.read(bytes.data(), bytes.size()));
    // The state is tried on a machine of its own first: a file that does not
    // load leaves the running machine as it was, where the desktop program
    // would have reset it.
    if (bytes.size() >= kSnapshotHeaderSize &&
        snapshotHeaderProblem(std::span(bytes).first<kSnapshotHeaderSize>()).empty()) {
        MachineConfig config;
        config.options = machine().options();
        Machine trial(config);
        if (trial.loadState(std::span(bytes).subspan(kSnapshotHeaderSize)) != StateLoad::Loaded) {
            messages_.showError(kMessageIncorrectFile);
            return false;
        }
    }
    const bool loaded = session_->snapshots().loadFrom(bytes);
    if (loaded) saveSettings();
    return loaded;
}

bool WebApp::saveSettings() {
    session_->storeSettings();
    return writeSettings(files_.settingsPath(), settings_);
}

void WebApp::setOption(const std::string& name, int32_t value) {
    session_->storeSettings();
    Settings& s = settings_;
    const auto volume = [](int32_t v) { return std::clamp(v, 0, 16); };
    if (name == "cpuSpeed") {
        machine().setCpuSpeed(static_cast<uint8_t>(value));
        s.cpuSpeed = machine().options().cpuSpeed;
    } else if (name == "keyMode") {
        s.keyMode = value != 0;
    } else if (name == "romaKana") {
        s.romaKana = value != 0;
    } else if (name == "joyKey1") {
        s.joyKey1 = static_cast<uint8_t>(std::clamp(value, 0, 2));
    } else if (name == "joyKey2") {
        s.joyKey2 = static_cast<uint8_t>(std::clamp(value, 0, 2));
    } else if (name == "psgVolume") {
        s.psgVolume = volume(value);
    } else if (name == "beepVolume") {
        s.beepVolume = volume(value);
    } else if (name == "fddVolume") {
        s.fddVolume = volume(value);
    } else if (name == "noFdd") {
        s.noFdd = value != 0;
    } else if (name == "waitFdd") {
        s.waitFdd = value != 0;
    } else if (name == "dispLed") {
        s.dispLed = static_cast<uint8_t>(std::clamp(value, 0, 2));
    } else {
        return;
    }
    session_->applySettings();
    if (name == "dispLed") session_->display().redrawNow();
    saveSettings();
}

int WebApp::indicatorAt(int x, int y) const {
    const DisplaySurface& display = session_->display();
    DisplaySurface::IndicatorShape shape;
    bool inRow = false;
    if (!display.indicatorPlacement(shape, inRow)) return -1;
    for (int i = 0; i < DisplaySurface::kIndicators; ++i) {
        const int left =
            inRow ? display.marginX + shape.dx + DisplaySurface::kIndicatorSpacing * i : shape.dx;
        const int top = inRow ? display.marginY + shape.dy + display.pictureHeight()
                              : display.marginY + shape.dy + DisplaySurface::kIndicatorSpacing * i;
        if (x >= left && x < left + shape.width && y >= top && y < top + shape.height) return i;
    }
    return -1;
}

std::string WebApp::withRomMark(std::string title) const {
    if (romSource_ != SystemRomSource::BuiltIn) return title;
    const size_t versionEnd = title.find(' ', title.find(' ') + 1);
    title.insert(versionEnd == std::string::npos ? title.size() : versionEnd,
                 std::string(" ") + kBuiltInRomMark);
    return title;
}

const std::string& WebApp::status() {
    Machine& m = machine();
    const Lamps lamps = m.lamps();
    const MachineOptions& o = m.options();
    std::string& s = status_;
    s.assign(1, '{');
    appendJsonField(s, "title", withRomMark(titleText(false, false, 0, 0, 0)));
    appendJsonField(s, "builtinRom", romSource_ == SystemRomSource::BuiltIn ? 1 : 0);
    appendJsonField(s, "kanjiRom", fileExists(std::string(kUserDir) + kKanjiRomFileName) ? 1 : 0);
    appendJsonField(s, "caps", lamps.caps ? 1 : 0);
    appendJsonField(s, "kana", lamps.kana ? 1 : 0);
    appendJsonField(s, "cpuSpeed", o.cpuSpeed);
    appendJsonField(s, "keyMode", o.keyMode ? 1 : 0);
    appendJsonField(s, "romaKana", o.romaKana ? 1 : 0);
    appendJsonField(s, "joyKey1", o.joyKey1);
    appendJsonField(s, "joyKey2", o.joyKey2);
    appendJsonField(s, "psgVolume", o.psgVolume);
    appendJsonField(s, "beepVolume", o.beepVolume);
    appendJsonField(s, "fddVolume", o.fddVolume);
    appendJsonField(s, "noFdd", o.noFdd ? 1 : 0);
    appendJsonField(s, "dispLed", settings_.dispLed);
    appendJsonField(s, "sound", soundOn_ ? 1 : 0);
    appendJsonField(s, "pasteRunning", m.pasteRunning() ? 1 : 0);
    s += "\"drives\":[";
    for (int drive = 0; drive < 2; ++drive) {
        const DriveStatus d = m.drive(drive);
        s += '{';
        appendJsonField(s, "path", session_->disks().path(drive));
        appendJsonField(s, "title",
                        d.format == DiskFormat::None ? std::string()
                                                     : session_->disks().diskTitle(drive));
        appendJsonField(s, "format", static_cast<int>(d.format));
        appendJsonField(s, "protect", d.writeProtected ? 1 : 0);
        appendJsonField(s, "archive",
                        session_->disks().archiveKind(drive) == ArchiveKind::PlainFile ? 0 : 1);
        s += "\"lamp\":";
        s += (drive == 0 ? lamps.driveA : lamps.driveB) ? "1" : "0";
        s += drive == 0 ? "}," : "}";
    }
    s += "]}";
    return s;
}

const std::string& WebApp::titleTick(uint32_t milliseconds) {
    const uint32_t kilohertz = measuredKilohertz(machine().takeCycleCount(), milliseconds);
    title_ = withRomMark(titleText(true, true, session_->takePresentedFrames(), kilohertz,
                                   machine().programCounter()));
    return title_;
}

} // namespace kivrel::web
