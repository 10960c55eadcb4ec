// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's own keys as the user sets them in the settings
// sheet and the settings file keeps them (Key_<name>=<key>): which
// commands may have another key, how a key is written, and which keys stay
// with the work the program gives them.
#pragma once

#include <QKeySequence>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivrel::app {

// A command whose key the user may change: the name the settings file
// keeps its key under, what it does as the key list says it, and its key
// out of the box.
struct HostKeyCommand {
    std::string name; // "quicksave": Key_quicksave
    QString text;     // "システム > クイックセーブ"
    QKeySequence defaultKeys;
};

// The value that leaves a command without a key.
inline constexpr const char* kNoHostKey = "None";

// The key a setting's value stands for: an empty sequence for "None",
// nothing for an empty value or one that names no single key with its
// modifiers (the command keeps its key out of the box).
std::optional<QKeySequence> parseHostKey(const std::string& text);
// The value a key is written as ("Ctrl+F5", "None"), read back by
// parseHostKey on every system whatever its language.
std::string hostKeyText(const QKeySequence& keys);
// Keys that never become a command's: the lock keys and the keys the
// program handles itself (F7, the Menu key), and keys that are only a
// modifier.
bool reservedHostKey(QKeyCombination key);
// The key a command has with the user's settings.
QKeySequence hostKeyInForce(const HostKeyCommand& command,
                            const std::map<std::string, std::string>& userKeys);

} // namespace kivrel::app
