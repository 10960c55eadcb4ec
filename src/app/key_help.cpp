// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/key_help.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>

#include "app/actions.h"
#include "app/command_ids.h"

namespace kivrel::app {

namespace {

// A menu or item text as read: no mnemonic, no key, no dots, no indent.
QString plain(QString text) {
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    return text.trimmed().remove(QChar(0x3000));
}

// "システム > リセット": the first titled menu the item is in, and the item.
QString menuPath(const QAction* action) {
    for (QObject* object : action->associatedObjects()) {
        const auto* menu = qobject_cast<const QMenu*>(object);
        if (menu && !menu->title().isEmpty())
            return plain(menu->title()) + QStringLiteral(" > ") + plain(action->text());
    }
    return plain(action->text());
}

QString keyText(const QKeySequence& keys) {
    return keys.toString(QKeySequence::NativeText);
}

// What a command's key does, as the key list and the settings sheet say it.
QString describe(const ActionSet& actions, int id) {
    switch (id) {
    case kFastForward: return QStringLiteral("押している間、早送り");
    case kRewind: return QStringLiteral("押している間、巻き戻し");
    case kOpenMenus: return QStringLiteral("メニューを開く(全画面ではポップアップ)");
    case kJoy2Mouse: return QStringLiteral("ジョイスティック-2ポートのマウスを切り替え");
    default: break;
    }
    const QAction* action = actions.action(id);
    return action ? menuPath(action) : QString();
}

} // namespace

std::vector<HostKeyCommand> hostKeyCommands(const ActionSet& actions) {
    std::vector<HostKeyCommand> commands;
    for (int id : actions.remappableCommands())
        commands.push_back(
            {ActionSet::keySettingName(id), describe(actions, id), actions.defaultKeySequence(id)});
    return commands;
}

std::vector<KeyHelpEntry> keyHelpEntries(const ActionSet& actions) {
    std::vector<KeyHelpEntry> rows;
    bool historyListed = false;
    for (int id : actions.commandsWithKeys()) {
        const QString keys = keyText(actions.keySequence(id));
        if (id >= kHistoryFirst && id <= kHistoryLast) {
            // Twenty keys of one pattern, as two rows.
            if (historyListed) continue;
            historyListed = true;
            rows.push_back({QStringLiteral("Alt+1 … Alt+0"),
                            QStringLiteral("ドライブAに履歴1-10のディスクを入れる")});
            rows.push_back({QStringLiteral("Alt+Shift+1 … Alt+Shift+0"),
                            QStringLiteral("ドライブBに履歴1-10のディスクを入れる")});
            continue;
        }
        rows.push_back(
            {id == kOpenMenus ? keys + QStringLiteral(" / Menu") : keys, describe(actions, id)});
    }
    // The keys the command router handles itself.
    rows.push_back({QStringLiteral("F7"), QStringLiteral("CPU速度を前の速度に戻す")});
    rows.push_back({QStringLiteral("Caps Lock / 英数"), QStringLiteral("CAPSロックの切り替え")});
    rows.push_back({QStringLiteral("Scroll Lock / ひらがな・カタカナ"),
                    QStringLiteral("カナロックの切り替え")});
    rows.push_back({QStringLiteral("Num Lock"), QStringLiteral("Num Lockの切り替え")});
    rows.push_back({QStringLiteral("F1 / Shift+F1"), QStringLiteral("設定画面で項目の説明")});
    return rows;
}

} // namespace kivrel::app
