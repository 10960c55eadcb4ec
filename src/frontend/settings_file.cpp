// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/settings_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/host_file.h"
#include "frontend/command_line.h"
#include "frontend/profile_text.h"
#include "frontend/program_files.h"

namespace kivrel {

namespace {

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string joyKey(int joystick, const char* what, int number = 0) {
    std::string key = "Joy" + std::to_string(joystick) + what;
    if (number) key += std::to_string(number);
    return key;
}

// Every key in the order of the key table (which is also the order in
// which a new file lists them). S is Settings or const Settings.
template <class S, class Visitor> void visitKeys(S& s, Visitor& v) {
    v.integer("WinPosX", s.winPosX);
    v.integer("WinPosY", s.winPosY);
    v.byte("FrameRate", s.frameRate);
    v.string("StartDir", s.startDir);
    v.string("StatusDir", s.statusDir);
    v.string("BitmapDir", s.bitmapDir);
    v.string("DiskA", s.diskA);
    v.string("DiskB", s.diskB);
    v.integer("PSG_Volume", s.psgVolume);
    v.integer("FDD_Volume", s.fddVolume);
    v.integer("BEEP_Volume", s.beepVolume);
    v.boolean("NoSound", s.noSound);
    v.boolean("NoBeep", s.noBeep);
    v.boolean("NoFdd", s.noFdd);
    v.boolean("BeepMode", s.beepMode);
    v.boolean("DSFailAlert", s.dsFailAlert);
    v.integer("MouseSpeed", s.mouseSpeed);
    v.byte("JoyKey1", s.joyKey1);
    v.byte("JoyKey2", s.joyKey2);
    for (int j = 1; j <= 2; ++j) {
        auto& joy = s.joy[j - 1];
        for (int b = 1; b <= 2; ++b)
            v.integer(joyKey(j, "Button", b), joy.button[b - 1]);
        for (int e = 1; e <= 4; ++e) {
            v.integer(joyKey(j, "KeyBtn", e), joy.keyButton[e - 1]);
            v.integer(joyKey(j, "KeyCode", e), joy.keyCode[e - 1]);
        }
        v.integer(joyKey(j, "KeyUp"), joy.keyUp);
        v.integer(joyKey(j, "KeyLeft"), joy.keyLeft);
        v.integer(joyKey(j, "KeyRight"), joy.keyRight);
        v.integer(joyKey(j, "KeyDown"), joy.keyDown);
    }
    v.byte("CPU_Speed", s.cpuSpeed);
    v.boolean("ExactCPU", s.exactCpu);
    v.byte("DispLED", s.dispLed);
    v.boolean("CapsLock", s.capsLock);
    v.boolean("KanaLock", s.kanaLock);
    v.boolean("RomaKana", s.romaKana);
    v.boolean("DispClock", s.dispClock);
    v.boolean("DispFrame", s.dispFrame);
    v.boolean("KeyMode", s.keyMode);
    v.boolean("WaitFDD", s.waitFdd);
    v.boolean("SaveBorder", s.saveBorder);
    v.boolean("DispSplash", s.dispSplash);
    v.boolean("Line400", s.line400);
    v.boolean("FullMode", s.fullMode);
    v.boolean("Mode256", s.mode256);
    v.boolean("UseDiskTitle", s.useDiskTitle);
    v.boolean("SurfMemory", s.surfMemory);
    for (int k = 1; k <= Settings::kHistorySize; ++k) {
        v.string("LastDisk" + std::to_string(k), s.lastDisk[k - 1]);
        v.string("LastDiskTitle" + std::to_string(k), s.lastDiskTitle[k - 1]);
    }
    v.boolean("SaveExit", s.saveExit);
    v.integer("FilerIndex", s.filerIndex);
    v.integer("WindowScale", s.windowScale);
    v.boolean("AspectScale", s.aspectScale);
    v.boolean("PauseInactive", s.pauseInactive);
    v.integer("StateSlot", s.stateSlot);
    v.boolean("Rewind", s.rewind);
    v.keyMap(kHostKeyPrefix, s.hostKeys);
}

// A missing key leaves the field at its default.
class KeyReader {
  public:
    explicit KeyReader(std::unordered_map<std::string, std::string> values)
        : values_(std::move(values)) {}

    void integer(std::string_view key, int32_t& field) {
        if (const std::string* v = find(key); v && !v->empty()) field = profileInt(*v);
    }
    void byte(std::string_view key, uint8_t& field) {
        if (const std::string* v = find(key); v && !v->empty())
            field = static_cast<uint8_t>(static_cast<uint32_t>(profileInt(*v)) & 0xFF);
    }
    void boolean(std::string_view key, bool& field) {
        if (const std::string* v = find(key)) field = profileBool(*v);
    }
    void string(std::string_view key, std::string& field) {
        if (const std::string* v = find(key)) field = *v;
    }
    // Every key starting with the prefix, by the rest of its (lower-case) name.
    void keyMap(std::string_view prefix, std::map<std::string, std::string>& field) {
        const std::string lower = lowerAscii(prefix);
        for (const auto& [key, value] : values_)
            if (key.size() > lower.size() && key.compare(0, lower.size(), lower) == 0)
                field[key.substr(lower.size())] = value;
    }

  private:
    const std::string* find(std::string_view key) const {
        auto it = values_.find(lowerAscii(key));
        return it == values_.end() ? nullptr : &it->second;
    }
    std::unordered_map<std::string, std::string> values_;
};

class KeyWriter {
  public:
    void integer(std::string_view key, int32_t field) { add(key, std::to_string(field)); }
    void byte(std::string_view key, uint8_t field) { add(key, std::to_string(field)); }
    void boolean(std::string_view key, bool field) { add(key, field ? "true" : "false"); }
    void string(std::string_view key, const std::string& field) { add(key, field); }
    void keyMap(std::string_view prefix, const std::map<std::string, std::string>& field) {
        for (const auto& [name, value] : field)
            add(std::string(prefix) + name, value);
    }

    std::vector<std::pair<std::string, std::string>> keyValues;

  private:
    void add(std::string_view key, std::string value) {
        keyValues.emplace_back(key, std::move(value));
    }
};

template <class T> void keepInRange(T& value, T low, T high, T fallback) {
    if (value < low || value > high) value = fallback;
}

void applyRangeRules(Settings& s) {
    keepInRange<uint8_t>(s.frameRate, 1, 6, 1);
    keepInRange<int32_t>(s.psgVolume, 0, 16, 12);
    keepInRange<int32_t>(s.fddVolume, 0, 16, 12);
    keepInRange<int32_t>(s.beepVolume, 0, 16, 12);
    keepInRange<int32_t>(s.mouseSpeed, 1, 40, 10);
    keepInRange<uint8_t>(s.joyKey1, 0, 3, 0);
    keepInRange<uint8_t>(s.joyKey2, 0, 4, 0);
    switch (s.cpuSpeed) {
    case 0:
    case 4:
    case 5:
    case 6:
    case 8:
    case 10:
    case 12: break;
    default: s.cpuSpeed = 4; break;
    }
    keepInRange<uint8_t>(s.dispLed, 0, 2, 1);
    keepInRange<int32_t>(s.filerIndex, 1, 3, 1);
    keepInRange<int32_t>(s.windowScale, 1, 3, 2);
    keepInRange<int32_t>(s.stateSlot, 0, 9, 0);
}

// Strings the file can carry back: a value longer than a string setting
// holds, or a disk path longer than a drive accepts, is read as empty and
// so never written back. Cutting it instead would name another file or
// folder. This keeps every file Kivrel writes within what it reads: a long
// history path would otherwise come back twice (its derived title too) at
// every exit until the file outgrew kMaxSettingsFileSize.
void keepStringsInBounds(Settings& s) {
    auto bound = [](std::string& value, size_t limit) {
        if (value.size() > limit) value.clear();
    };
    for (auto it = s.hostKeys.begin(); it != s.hostKeys.end();)
        it = it->first.size() > kMaxSettingsString || it->second.size() > kMaxSettingsString
                 ? s.hostKeys.erase(it)
                 : std::next(it);
    bound(s.startDir, kMaxSettingsString);
    bound(s.statusDir, kMaxSettingsString);
    bound(s.bitmapDir, kMaxSettingsString);
    bound(s.diskA, kMaxImagePathBytes);
    bound(s.diskB, kMaxImagePathBytes);
    for (int k = 0; k < Settings::kHistorySize; ++k) {
        if (s.lastDisk[k].size() > kMaxImagePathBytes) {
            s.lastDisk[k].clear();
            s.lastDiskTitle[k].clear();
        }
        bound(s.lastDiskTitle[k], kMaxSettingsString);
    }
}

bool readWholeFile(const std::string& path, std::string& text) {
    HostFile file;
    if (!file.open(path, HostFile::Mode::Read)) return false;
    text.clear();
    char buffer[16384];
    for (;;) {
        const size_t n = file.read(buffer, sizeof buffer);
        if (n == 0) break;
        if (text.size() + n > kMaxSettingsFileSize) return false;
        text.append(buffer, n);
    }
    return true;
}

} // namespace

int32_t profileInt(std::string_view value) {
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    uint32_t number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        number = number * 10u + static_cast<uint32_t>(value[i] - '0');
    if (negative) number = 0u - number;
    return static_cast<int32_t>(number);
}

bool profileBool(std::string_view value) {
    const std::string v = lowerAscii(value);
    return v == "true" || v == "on" || v == "+" || v == "1" || v == "enable";
}

std::string rawImageTitle(std::string_view path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\:");
#else
    const size_t slash = path.find_last_of('/');
#endif
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto trimEnd = [](std::string_view& s) {
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
    };
    trimEnd(name);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    trimEnd(name);
    return name.empty() ? std::string("<No Name>") : std::string(name);
}

Settings parseSettings(std::string_view fileText) {
    Settings settings;
    KeyReader reader(ProfileText(fileText).sectionValues(kSettingsSection));
    visitKeys(settings, reader);
    applyRangeRules(settings);
    keepStringsInBounds(settings);
    for (int k = 0; k < Settings::kHistorySize; ++k)
        if (!settings.lastDisk[k].empty() && settings.lastDiskTitle[k].empty())
            settings.lastDiskTitle[k] = rawImageTitle(settings.lastDisk[k]);
    return settings;
}

std::string updateSettingsText(std::string_view existingText, const Settings& settings) {
    Settings bounded = settings;
    keepStringsInBounds(bounded);
    KeyWriter writer;
    visitKeys(bounded, writer);
    ProfileText profile(existingText);
    profile.setValues(kSettingsSection, writer.keyValues);
    return profile.text();
}

bool readSettings(const std::string& path, Settings& settings) {
    std::string text;
    if (!readWholeFile(path, text)) {
        settings = Settings{};
        return false;
    }
    settings = parseSettings(text);
    return true;
}

bool writeSettings(const std::string& path, const Settings& settings, std::string* reason) {
    auto fail = [reason](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    // A file that exists but cannot be read whole is not replaced: what it
    // holds besides our keys would be lost.
    std::string existing;
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !readWholeFile(path, existing))
        return fail("読み込めないファイルです。");
    if (!replaceableFile(path)) return fail("書き込みが許可されていません。");
    const std::string text = updateSettingsText(existing, settings);
    // A file the next start could not read would be ignored, and never
    // written again: the old file stays instead.
    if (text.size() > kMaxSettingsFileSize) return fail("設定が大きすぎます。");
    ReplacingFileWriter writer;
    if (!writer.open(path) || writer.write(text.data(), text.size()) != text.size() ||
        !writer.commit())
        return fail(std::strerror(errno));
    return true;
}

} // namespace kivrel
