// SPDX-License-Identifier: GPL-3.0-or-later
// The headless runner's input and debugging options: typed text through the
// paste path, host keys held over frames through the host-key mapping, the
// keyboard settings, and the trace, printer and dump files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/host_keyboard.h"

namespace kivrel {
class Session;
struct Settings;
} // namespace kivrel

namespace kivrel::headless {

struct KeyHold {
    uint8_t key = 0;
    uint32_t frame = 0;
    uint32_t frames = 1;
};

struct InputOptions {
    bool typeGiven = false; // --type
    std::string typeText;
    std::vector<KeyHold> keys; // --key NAME@FRAME+FRAMES
    int layout = -1;           // --layout: 0 smc, 1 windows, -1 as the settings say
    bool kana = false;         // --kana
    bool caps = false;         // --caps
    bool romaji = false;       // --romaji
    bool trace = false;        // --trace
    bool printer = false;      // --printer
    bool dataOutput = false;   // --data-output
};

// Parses argv[i] (and its value) when it is one of these options: returns 1
// when consumed, 0 when not one of them, -1 on error (message in error).
int parseInputOption(int argc, char** argv, int& i, InputOptions& options, std::string& error);
std::string inputUsageText();
// Every key name --key takes, and the aliases.
std::string keyNamesText();

class HeadlessInput {
  public:
    explicit HeadlessInput(const InputOptions& options);
    // The scripted keyboard the session reads.
    HostKeyboard& keyboard() { return keyboard_; }
    // The keyboard settings the options name.
    void applySettings(Settings& settings) const;
    // Before the first frame: typed text, trace and printer. False when a
    // trace or printer file could not be opened.
    bool start(Session& session);
    void beforeFrame(uint32_t frame) { keyboard_.setFrame(frame); }
    // After the run: the dump files; the trace and printer files are closed.
    // False when a dump file could not be written.
    bool finish(Session& session);

  private:
    const InputOptions& options_;
    ScriptedHostKeyboard keyboard_;
};

} // namespace kivrel::headless
