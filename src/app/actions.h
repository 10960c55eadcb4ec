// SPDX-License-Identifier: GPL-3.0-or-later
// The program's commands as named actions, and the menus that show them:
// the menu bar with its seven pop-ups, the full pop-up (the same seven
// pop-ups, used in full screen) and the short pop-up (right click). Every
// command has one QAction (objectName: the command's name), shared by every
// menu it appears in, so check marks and enabled states agree everywhere;
// the exclusive choices (frame rate, window size, processor speed) are
// QActionGroups.
//
// The keys of commands are QKeySequences kept with their actions and
// shown in the menus. The main window takes every key before Qt's shortcut
// handling (the machine needs them all), so the program matches keys to
// actions itself (actionForKey): some act when the key goes down (F10),
// others when it comes up again (F8, F9, F12), as they always have.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <map>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;

namespace kivrel::app {

class ActionSet : public QObject {
    Q_OBJECT

  public:
    explicit ActionSet(QWidget* owner);

    void populateMenuBar(QMenuBar* bar);
    QAction* action(int id) const;
    // The action named so ("reset", "fullScreen" ...); null when none is.
    QAction* actionNamed(const QString& name) const;
    void setChecked(int id, bool checked);
    void setEnabled(int id, bool enabled);
    // The text without the key, which the menus show after it.
    void setText(int id, const QString& text);

    // The key of a command, shown in its menus; onRelease: it acts when the
    // key comes up.
    void setKeySequence(int id, const QKeySequence& keys, bool onRelease);
    QKeySequence keySequence(int id) const;
    // Every command with a key, in command id order.
    std::vector<int> commandsWithKeys() const;
    // The commands whose keys the user may change (every command with a key
    // out of the box but the history entries), in command id order, and
    // their keys out of the box.
    std::vector<int> remappableCommands() const;
    QKeySequence defaultKeySequence(int id) const;
    // The user's keys (by keySettingName; "None" for no key) over the keys
    // out of the box: a command not named, or named with a value that is no
    // key it may have, gets its key out of the box. Two commands given one
    // key: the first in command id order has it.
    void applyUserKeys(const std::map<std::string, std::string>& userKeys);
    // The name a command's key is kept under in the settings file
    // (Key_<name>): the command's name in lower case.
    static std::string keySettingName(int id);
    // The command a key going down (pressed) or up stands for; 0 for none.
    int commandForKey(int qtKey, Qt::KeyboardModifiers modifiers, bool pressed) const;

    QMenu* shortPopup() const { return shortPopup_; }
    QMenu* fullPopup() const { return fullPopup_; }
    QMenu* driveMenu(int drive) const { return drive == 0 ? driveA_ : driveB_; }
    // Every menu whose opening pauses the emulation.
    QList<QMenu*> allMenus() const;

  Q_SIGNALS:
    void command(int id);

  private:
    struct KeyBinding {
        QKeySequence keys;
        bool onRelease = false;
    };

    QAction* add(QMenu* menu, int id, const QString& text, bool checkable = false);
    void addSpeedItems(QMenu* menu);
    void group(int first, int last);
    void showText(int id);

    QWidget* owner_;
    std::map<int, QAction*> actions_;
    std::map<int, QString> texts_;
    std::map<int, KeyBinding> keys_;
    std::map<int, QKeySequence> defaultKeys_;
    QMenu* system_ = nullptr;
    QMenu* driveA_ = nullptr;
    QMenu* driveB_ = nullptr;
    QMenu* display_ = nullptr;
    QMenu* device_ = nullptr;
    QMenu* other_ = nullptr;
    QMenu* help_ = nullptr;
    QMenu* joystick1_ = nullptr;
    QMenu* joystick2_ = nullptr;
    QMenu* speedShort_ = nullptr;
    QMenu* windowScale_ = nullptr;
    QMenu* slotSave_ = nullptr;
    QMenu* slotLoad_ = nullptr;
    QMenu* shortPopup_ = nullptr;
    QMenu* fullPopup_ = nullptr;
    QMenu* fullInner_ = nullptr;
};

// The name of a command's action ("reset", "driveAOpen", "history3B" ...).
QString commandName(int id);

} // namespace kivrel::app
