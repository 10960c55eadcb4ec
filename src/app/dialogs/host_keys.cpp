// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/host_keys.h"

namespace kivrel::app {

std::optional<QKeySequence> parseHostKey(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const QString value = QString::fromStdString(text).trimmed();
    if (value.compare(QLatin1String(kNoHostKey), Qt::CaseInsensitive) == 0) return QKeySequence();
    const QKeySequence keys = QKeySequence::fromString(value, QKeySequence::PortableText);
    // One key with its modifiers: a sequence of several keys cannot be
    // matched key by key while the machine sees every key.
    if (keys.count() != 1) return std::nullopt;
    const QKeyCombination key = keys[0];
    if (key.key() == Qt::Key_unknown || reservedHostKey(key)) return std::nullopt;
    return keys;
}

std::string hostKeyText(const QKeySequence& keys) {
    if (keys.isEmpty()) return kNoHostKey;
    return keys.toString(QKeySequence::PortableText).toStdString();
}

bool reservedHostKey(QKeyCombination combination) {
    switch (combination.key()) {
    case Qt::Key_CapsLock:
    case Qt::Key_Eisu_toggle:
    case Qt::Key_ScrollLock:
    case Qt::Key_Hiragana_Katakana:
    case Qt::Key_Katakana:
    case Qt::Key_NumLock:
    case Qt::Key_F7:
    case Qt::Key_Menu:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_unknown: return true;
    default: return false;
    }
}

QKeySequence hostKeyInForce(const HostKeyCommand& command,
                            const std::map<std::string, std::string>& userKeys) {
    const auto it = userKeys.find(command.name);
    if (it == userKeys.end()) return command.defaultKeys;
    return parseHostKey(it->second).value_or(command.defaultKeys);
}

} // namespace kivrel::app
