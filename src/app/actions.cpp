// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/actions.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "app/command_ids.h"
#include "app/dialogs/host_keys.h"

namespace kivrel::app {

namespace {
// Seven labels, in the order of the ids kSpeed4 to kSpeedNoWait: addSpeedItems gives entry i the
// id kSpeed4 + i, so the order here must match the ids' order. The character after & is the menu
// mnemonic.
const char* const kSpeedTexts[] = {"&4MHz",  "&5MHz",  "&6MHz",  "&8MHz",
                                   "1&0MHz", "1&2MHz", "&NoWait"};
// Indexed as kWindowScale1 + i, for i from 0 to 2.
const char* const kWindowScaleTexts[] = {"等倍(&1)", "2倍(&2)", "3倍(&3)"};
// Indexed as kFrameRate1 + i, for i from 0 to 5. Each label names the rate and its fraction of
// full speed.
const char* const kFrameRateTexts[] = {"60FPS(1/&1 FULL)", "30FPS(1/&2)", "20FPS(1/&3)",
                                       "15FPS(1/&4)",      "12FPS(1/&5)", "10FPS(1/&6)"};
} // namespace

// Each action is created once, by add, and is recorded in actions_. The short and full pop-ups and
// the exclusive groups look actions up with action(id), which returns null for an id that has not
// been added yet. For that reason all menus are filled first, then the pop-ups, then the groups
// and key bindings. The bindings come last because showText needs the action to exist before it
// can add a key to its text.
ActionSet::ActionSet(QWidget* owner) : QObject(owner), owner_(owner) {
    system_ = new QMenu(QStringLiteral("システム(&S)"), owner);
    add(system_, kReset, QStringLiteral("リセット(&R)"));
    add(system_, kNmiReset, QStringLiteral("NMIリセット(&N)"));
    add(system_, kPause, QStringLiteral("一時停止(&P)"), true);
    system_->addSeparator();
    add(system_, kSaveState, QStringLiteral("状態保存(&S)..."));
    add(system_, kLoadState, QStringLiteral("状態復帰(&L)..."));
    // Ten state files of fixed names; quick save and load use the slot
    // chosen last.
    add(system_, kQuickSave, QStringLiteral("クイックセーブ(&K)"));
    add(system_, kQuickLoad, QStringLiteral("クイックロード(&D)"));
    add(system_, kUndoLoad, QStringLiteral("復帰を取り消す(&U)"));
    // These submenus belong to system_. allMenus still lists them separately.
    slotSave_ = system_->addMenu(QStringLiteral("スロットに保存(&V)"));
    slotLoad_ = system_->addMenu(QStringLiteral("スロットから復帰(&O)"));
    for (int slot = 0; slot < 10; ++slot) {
        // Slot 10 cannot use "&10", because that would make '1' its mnemonic and clash with slot
        // 1. Its label puts the & before the 0 instead.
        const QString text =
            slot < 9 ? QStringLiteral("スロット&%1").arg(slot + 1) : QStringLiteral("スロット1&0");
        // Slot ids are contiguous from kSlotSaveFirst and kSlotLoadFirst. commandName therefore
        // names them slotSave1 to slotSave10 and slotLoad1 to slotLoad10.
        add(slotSave_, kSlotSaveFirst + slot, text);
        add(slotLoad_, kSlotLoadFirst + slot, text);
    }
    system_->addSeparator();
    add(system_, kSettings, QStringLiteral("設定(&C)..."));
    system_->addSeparator();
    add(system_, kSaveAndExit, QStringLiteral("保存して終了(&W)"));
    add(system_, kExit, QStringLiteral("終了(&Q)"));

    for (int drive = 0; drive < 2; ++drive) {
        const bool a = drive == 0;
        QMenu* menu =
            new QMenu(a ? QStringLiteral("ドライブ&A") : QStringLiteral("ドライブ&B"), owner);
        // The first entry is a disabled label, so it can never emit a command. setText later
        // replaces its text through texts_.
        add(menu, a ? kDriveALabel : kDriveBLabel,
            a ? QStringLiteral("A: ") : QStringLiteral("B: "))
            ->setEnabled(false);
        add(menu, a ? kDriveAOpen : kDriveBOpen, QStringLiteral("　開く(&O)..."));
        add(menu, a ? kDriveAEject : kDriveBEject, QStringLiteral("　イジェクト(&E)"));
        add(menu, a ? kDriveAProtect : kDriveBProtect, QStringLiteral("　プロテクト(&P)"), true);
        menu->addSeparator();
        // Fifteen history entries per drive. Only entries 1 to 9 get a digit mnemonic. Ids
        // interleave the two drives: entry k is kHistoryFirst + 2(k-1) for A and one more for B.
        // For example, entry 3 of drive B is kHistoryFirst + 5.
        for (int k = 1; k <= 15; ++k) {
            QString text = k <= 9 ? QStringLiteral("&%1:").arg(k) : QStringLiteral(" :");
            add(menu, kHistoryFirst + 2 * (k - 1) + drive, text);
        }
        // A disk out of an archive says why it is protected.
        menu->setToolTipsVisible(true);
        (a ? driveA_ : driveB_) = menu;
    }

    display_ = new QMenu(QStringLiteral("表示(&F)"), owner);
    add(display_, kFullScreen, QStringLiteral("全画面切替"), true);
    display_->addSeparator();
    // Checkable entries. group() makes them exclusive further down, together with the window
    // scales, the scalings and the speeds.
    for (int i = 0; i < 6; ++i)
        add(display_, kFrameRate1 + i, QString::fromUtf8(kFrameRateTexts[i]), true);
    display_->addSeparator();
    windowScale_ = display_->addMenu(QStringLiteral("ウィンドウサイズ(&W)"));
    for (int i = 0; i < 3; ++i)
        add(windowScale_, kWindowScale1 + i, QString::fromUtf8(kWindowScaleTexts[i]), true);
    // The greyed scales say why.
    windowScale_->setToolTipsVisible(true);
    add(display_, kScalingInteger, QStringLiteral("整数倍で拡大(&I)"), true);
    add(display_, kScalingAspect, QStringLiteral("縦横比を保って拡大(&K)"), true);

    device_ = new QMenu(QStringLiteral("デバイス(&V)"), owner);
    joystick1_ = device_->addMenu(QStringLiteral("ジョイスティック-1(&A)"));
    add(joystick1_, kJoy1Joystick1, QStringLiteral("ジョイスティック-1(&A)"), true);
    add(joystick1_, kJoy1Joystick2, QStringLiteral("ジョイスティック-2(&B)"), true);
    add(joystick1_, kJoy1MouseJoystick, QStringLiteral("マウス(ジョイスティック)(&J)"), true);
    joystick2_ = device_->addMenu(QStringLiteral("ジョイスティック-2(&B)"));
    add(joystick2_, kJoy2Joystick1, QStringLiteral("ジョイスティック-1(&A)"), true);
    add(joystick2_, kJoy2Joystick2, QStringLiteral("ジョイスティック-2(&B)"), true);
    add(joystick2_, kJoy2MouseJoystick, QStringLiteral("マウス(ジョイスティック)(&J)"), true);
    add(joystick2_, kJoy2Mouse, QStringLiteral("マウス(&M)"), true);
    device_->addSeparator();
    add(device_, kPaste, QStringLiteral("貼り付け(&P)"));
    add(device_, kPasteStop, QStringLiteral("貼り付け停止(&S)"));
    device_->addSeparator();
    // The same seven speed actions appear again in the short pop-up's speed menu.
    addSpeedItems(device_);
    add(device_, kExactCpu, QStringLiteral("正確なZ80(&Z)"), true);

    other_ = new QMenu(QStringLiteral("その他(&O)"), owner);
    add(other_, kScreenshot, QStringLiteral("画面セーブ(表示サイズ)(&S)..."));
    add(other_, kScreenshotRealSize, QStringLiteral("画面セーブ(実サイズ)(&H)..."));
    add(other_, kQuickScreenshot, QStringLiteral("クイック画面セーブ(PNG)(&G)"));
    add(other_, kClockDisplay, QStringLiteral("クロック表示(&C)"), true);
    add(other_, kFrameDisplay, QStringLiteral("フレーム表示(&F)"), true);
    add(other_, kDataOutput, QStringLiteral("データ出力(&W)"));
    add(other_, kTraceOutput, QStringLiteral("トレース出力(&T)"), true);
    add(other_, kPrinterOutput, QStringLiteral("プリンタ出力(&P)"), true);
    add(other_, kMemoryDump, QStringLiteral("メモリダンプ(&M)..."));
    add(other_, kDisassembly, QStringLiteral("アセンブラ表示(&A)..."));
    add(other_, kDebugger, QStringLiteral("デバッガ(&D)..."));

    help_ = new QMenu(QStringLiteral("ヘルプ(&H)"), owner);
    add(help_, kKeyHelp, QStringLiteral("キー操作一覧(&K)..."));
    add(help_, kAbout, QStringLiteral("バージョン情報(&A)..."));

    // The short pop-up (right click).
    shortPopup_ = new QMenu(owner);
    // The pop-up holds the drive menus themselves, not copies, so their entries and tooltips are
    // the same as in the menu bar.
    QAction* shortA = shortPopup_->addMenu(driveA_);
    shortA->setText(QStringLiteral("ドライブ&A"));
    QAction* shortB = shortPopup_->addMenu(driveB_);
    shortB->setText(QStringLiteral("ドライブ&B"));
    shortPopup_->addSeparator();
    // This reuses the action already added to the system menu, so both entries emit the same
    // command and show the same state.
    shortPopup_->addAction(action(kReset));
    shortPopup_->addSeparator();
    shortPopup_->addAction(action(kSaveState));
    shortPopup_->addAction(action(kLoadState));
    shortPopup_->addSeparator();
    shortPopup_->addAction(action(kFullScreen));
    shortPopup_->addSeparator();
    speedShort_ = shortPopup_->addMenu(QStringLiteral("CPU速度"));
    // Same ids as addSpeedItems: kSpeed4 + 0 to kSpeed4 + 6.
    for (int i = 0; i < 7; ++i)
        speedShort_->addAction(action(kSpeed4 + i));
    shortPopup_->addSeparator();
    shortPopup_->addAction(action(kScreenshot));
    shortPopup_->addAction(action(kScreenshotRealSize));
    shortPopup_->addAction(action(kQuickScreenshot));
    shortPopup_->addSeparator();
    shortPopup_->addAction(action(kSettings));
    shortPopup_->addSeparator();
    shortPopup_->addAction(action(kSaveAndExit));
    shortPopup_->addAction(action(kExit));

    // The full pop-up (full screen): "ポップアップ" holding the seven menus.
    fullPopup_ = new QMenu(owner);
    // The full pop-up has a single entry, and that entry nests the same seven top-level menus that
    // populateMenuBar puts on the bar.
    fullInner_ = fullPopup_->addMenu(QStringLiteral("ポップアップ"));
    for (QMenu* m : {system_, driveA_, driveB_, display_, device_, other_, help_})
        fullInner_->addMenu(m);

    // Each range must be a run of contiguous ids whose actions already exist. Checking one action
    // of a group unchecks the others.
    group(kFrameRate1, kFrameRate6);
    group(kWindowScale1, kWindowScale3);
    group(kScalingInteger, kScalingAspect);
    group(kSpeed4, kSpeedNoWait);
    // The last argument is onRelease. commandForKey matches true bindings on key release and false
    // bindings on key press.
    setKeySequence(kReset, QKeySequence(Qt::Key_F8), true);
    setKeySequence(kFullScreen, QKeySequence(Qt::Key_F10), false);
    setKeySequence(kJoy2Mouse, QKeySequence(Qt::Key_F12), true);
    setKeySequence(kScreenshot, QKeySequence(Qt::Key_F9), true);
    setKeySequence(kQuickScreenshot, QKeySequence(Qt::SHIFT | Qt::Key_F9), true);
    // The machine's keyboard has no Pause key, and F6 types nothing on it.
    setKeySequence(kPause, QKeySequence(Qt::Key_Pause), false);
    // Held: acts from its press to its release.
    setKeySequence(kFastForward, QKeySequence(Qt::Key_F6), false);
    // kRewind, kFastForward and kOpenMenus have no action in any menu here. They have a binding
    // only, and showText skips them.
    setKeySequence(kRewind, QKeySequence(Qt::SHIFT | Qt::Key_F6), false);
    setKeySequence(kQuickSave, QKeySequence(Qt::SHIFT | Qt::Key_F10), false);
    setKeySequence(kQuickLoad, QKeySequence(Qt::SHIFT | Qt::Key_F12), false);
    // The menu bar (in full screen the full pop-up) from the keyboard: the
    // machine's keyboard has no F11. The Menu key does the same
    // (CommandRouter::keyReleased).
    setKeySequence(kOpenMenus, QKeySequence(Qt::Key_F11), true);
    // Alt+1 ... Alt+0 insert history entries 1-10 into drive A, with Shift
    // into drive B.
    for (int entry = 0; entry < 10; ++entry) {
        // Qt's digit key codes run from Key_0 to Key_9 in order. Entries 0 to 8 therefore get keys
        // 1 to 9, and entry 9, which is history 10, gets 0. For example, Alt+Shift+0 is
        // kHistoryFirst + 19, history 10 into drive B.
        const int digit = entry == 9 ? Qt::Key_0 : Qt::Key_1 + entry;
        setKeySequence(kHistoryFirst + 2 * entry, QKeySequence(Qt::ALT | digit), false);
        setKeySequence(kHistoryFirst + 2 * entry + 1, QKeySequence(Qt::ALT | Qt::SHIFT | digit),
                       false);
    }
    // This snapshot of the bindings set above is what defaultKeySequence and remappableCommands
    // read. applyUserKeys later changes keys_ but never this copy.
    for (const auto& [id, binding] : keys_)
        defaultKeys_[id] = binding.keys;
}

// The group is owned by this ActionSet.
void ActionSet::group(int first, int last) {
    auto* actions = new QActionGroup(this);
    actions->setExclusive(true);
    for (int id = first; id <= last; ++id)
        actions->addAction(action(id));
}

// The binding lives only in keys_; no QAction shortcut is set. The menu text shows the key, and
// commandForKey is what matches it.
void ActionSet::setKeySequence(int id, const QKeySequence& keys, bool onRelease) {
    keys_[id] = {keys, onRelease};
    showText(id);
}

// Returns an empty sequence for an id with no binding.
QKeySequence ActionSet::keySequence(int id) const {
    const auto it = keys_.find(id);
    return it == keys_.end() ? QKeySequence() : it->second.keys;
}

// Lists the ids whose current binding is not empty, including the ones with no menu action.
std::vector<int> ActionSet::commandsWithKeys() const {
    std::vector<int> ids;
    for (const auto& [id, binding] : keys_)
        if (!binding.keys.isEmpty()) ids.push_back(id);
    return ids;
}

// Only commands that have a default key can be remapped. History entries are left out, so their
// Alt+digit keys stay fixed.
std::vector<int> ActionSet::remappableCommands() const {
    std::vector<int> ids;
    for (const auto& [id, keys] : defaultKeys_)
        if (!keys.isEmpty() && (id < kHistoryFirst || id > kHistoryLast)) ids.push_back(id);
    return ids;
}

QKeySequence ActionSet::defaultKeySequence(int id) const {
    const auto it = defaultKeys_.find(id);
    return it == defaultKeys_.end() ? QKeySequence() : it->second;
}

// Each call starts from the defaults, not from the keys in force, so a user key removed from
// userKeys falls back to the default. keys_[id] already exists for every remappable id, because
// defaultKeys_ was copied from keys_. Its onRelease is kept as it is.
void ActionSet::applyUserKeys(const std::map<std::string, std::string>& userKeys) {
    for (int id : remappableCommands()) {
        const HostKeyCommand command{keySettingName(id), {}, defaultKeySequence(id)};
        setKeySequence(id, hostKeyInForce(command, userKeys), keys_[id].onRelease);
    }
}

// For example, kSaveAndExit gives "saveandexit", and kFastForward gives "fastforward".
std::string ActionSet::keySettingName(int id) {
    return commandName(id).toLower().toStdString();
}

// Returns 0 when no binding matches.
int ActionSet::commandForKey(int qtKey, Qt::KeyboardModifiers modifiers, bool pressed) const {
    // The keypad's digits count as digits; Shift turns the digit keys into
    // symbols on most layouts, so a shifted digit is matched by its key.
    const Qt::KeyboardModifiers mods =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeyCombination pressedKeys(mods, static_cast<Qt::Key>(qtKey));
    for (const auto& [id, binding] : keys_) {
        // A press looks only at bindings that act on press, and a release only at those that act
        // on release. Empty bindings are skipped.
        if (binding.onRelease == pressed || binding.keys.isEmpty()) continue;
        // Only the first key of a sequence is compared. When two bindings share a key, the first
        // one met in keys_ wins.
        if (binding.keys[0] == pressedKeys) return id;
    }
    return 0;
}

// The base text comes from texts_ and not from the action's current text, so the key is never
// appended twice. An id with no action is ignored.
void ActionSet::showText(int id) {
    QAction* a = action(id);
    if (!a) return;
    const auto text = texts_.find(id);
    const QString base = text == texts_.end() ? a->text() : text->second;
    const QKeySequence keys = keySequence(id);
    // History entries show their keys only as their &1-&9 mnemonics.
    if (keys.isEmpty() || (id >= kHistoryFirst && id <= kHistoryLast))
        a->setText(base);
    else
        a->setText(base + QLatin1Char('\t') + keys.toString(QKeySequence::NativeText));
}

// An id seen before reuses its action. Its text and checkable flag stay as first given, and only a
// new menu entry is added. The action is returned so callers can change it, as the drive labels
// do.
QAction* ActionSet::add(QMenu* menu, int id, const QString& text, bool checkable) {
    auto it = actions_.find(id);
    QAction* a;
    if (it != actions_.end()) {
        a = it->second;
    } else {
        a = new QAction(text, owner_);
        a->setObjectName(commandName(id));
        a->setCheckable(checkable);
        // Check marks follow the state the program sets, never a click alone.
        connect(a, &QAction::triggered, this, [this, a, id] {
            // (An exclusive choice keeps the check the group gave it; the
            // program sets the one in force anyway.)
            if (a->isCheckable() && !a->actionGroup()) a->setChecked(!a->isChecked());
            // Qt toggles a checkable action before it emits triggered, so the line above undoes a
            // lone action's toggle. Handlers of command therefore see the check as it was before
            // the click.
            Q_EMIT command(id);
        });
        // texts_ keeps the text without its key; showText appends the key to it.
        actions_[id] = a;
        texts_[id] = text;
    }
    menu->addAction(a);
    return a;
}

void ActionSet::addSpeedItems(QMenu* menu) {
    for (int i = 0; i < 7; ++i)
        add(menu, kSpeed4 + i, QString::fromUtf8(kSpeedTexts[i]), true);
}

// The same seven menu objects that fullInner_ holds.
void ActionSet::populateMenuBar(QMenuBar* bar) {
    for (QMenu* m : {system_, driveA_, driveB_, display_, device_, other_, help_})
        bar->addMenu(m);
}

// Null for an id that was never added; the setters below then do nothing.
QAction* ActionSet::action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void ActionSet::setChecked(int id, bool checked) {
    if (QAction* a = action(id)) a->setChecked(checked);
}

void ActionSet::setEnabled(int id, bool enabled) {
    if (QAction* a = action(id)) a->setEnabled(enabled);
}

// The new text replaces the base, and the bound key, if any, is appended again.
void ActionSet::setText(int id, const QString& text) {
    texts_[id] = text;
    showText(id);
}

// A linear search by objectName, which add sets from commandName(id). A ranged name such as
// "speed3" finds that one entry.
QAction* ActionSet::actionNamed(const QString& name) const {
    for (const auto& [id, a] : actions_)
        if (a->objectName() == name) return a;
    return nullptr;
}

// Ranges are tried in table order, and the first range holding the id wins. A single-id entry
// gives its name as it is.
QString commandName(int id) {
    struct Named {
        int first;
        int last;
        const char* name;
    };
    static constexpr Named kNames[] = {
        {kReset, kReset, "reset"},
        {kNmiReset, kNmiReset, "nmiReset"},
        {kSaveState, kSaveState, "saveState"},
        {kLoadState, kLoadState, "loadState"},
        {kSettings, kSettings, "settings"},
        {kSaveAndExit, kSaveAndExit, "saveAndExit"},
        {kExit, kExit, "exit"},
        {kFullScreen, kFullScreen, "fullScreen"},
        {kFrameRate1, kFrameRate6, "frameRate"},
        {kWindowScale1, kWindowScale3, "windowScale"},
        {kDriveALabel, kDriveALabel, "driveALabel"},
        {kDriveAOpen, kDriveAOpen, "driveAOpen"},
        {kDriveAEject, kDriveAEject, "driveAEject"},
        {kDriveAProtect, kDriveAProtect, "driveAProtect"},
        {kDriveBLabel, kDriveBLabel, "driveBLabel"},
        {kDriveBOpen, kDriveBOpen, "driveBOpen"},
        {kDriveBEject, kDriveBEject, "driveBEject"},
        {kDriveBProtect, kDriveBProtect, "driveBProtect"},
        {kJoy1Joystick1, kJoy1Joystick1, "port1Joystick1"},
        {kJoy1Joystick2, kJoy1Joystick2, "port1Joystick2"},
        {kJoy1MouseJoystick, kJoy1MouseJoystick, "port1MouseJoystick"},
        {kJoy2Joystick1, kJoy2Joystick1, "port2Joystick1"},
        {kJoy2Joystick2, kJoy2Joystick2, "port2Joystick2"},
        {kJoy2MouseJoystick, kJoy2MouseJoystick, "port2MouseJoystick"},
        {kJoy2Mouse, kJoy2Mouse, "port2Mouse"},
        {kPaste, kPaste, "paste"},
        {kPasteStop, kPasteStop, "pasteStop"},
        {kSpeed4, kSpeedNoWait, "speed"},
        {kExactCpu, kExactCpu, "exactCpu"},
        {kScreenshot, kScreenshot, "screenshot"},
        {kScreenshotRealSize, kScreenshotRealSize, "screenshotRealSize"},
        {kClockDisplay, kClockDisplay, "clockDisplay"},
        {kFrameDisplay, kFrameDisplay, "frameDisplay"},
        {kDataOutput, kDataOutput, "dataOutput"},
        {kTraceOutput, kTraceOutput, "traceOutput"},
        {kPrinterOutput, kPrinterOutput, "printerOutput"},
        {kMemoryDump, kMemoryDump, "memoryDump"},
        {kDisassembly, kDisassembly, "disassembly"},
        {kDebugger, kDebugger, "debugger"},
        {kAbout, kAbout, "about"},
        {kScalingInteger, kScalingInteger, "scalingInteger"},
        {kScalingAspect, kScalingAspect, "scalingAspect"},
        {kQuickScreenshot, kQuickScreenshot, "quickScreenshot"},
        {kQuickSave, kQuickSave, "quickSave"},
        {kQuickLoad, kQuickLoad, "quickLoad"},
        {kUndoLoad, kUndoLoad, "undoLoad"},
        {kPause, kPause, "pause"},
        {kRewind, kRewind, "rewind"},
        {kFastForward, kFastForward, "fastForward"},
        {kKeyHelp, kKeyHelp, "keyHelp"},
        {kOpenMenus, kOpenMenus, "openMenus"},
        {kSlotSaveFirst, kSlotSaveLast, "slotSave"},
        {kSlotLoadFirst, kSlotLoadLast, "slotLoad"},
    };
    // History ids are named before the table is searched. For example, kHistoryFirst + 5 gives 5 /
    // 2 + 1 = 3 and an odd remainder, so the name is "history3B".
    if (id >= kHistoryFirst && id <= kHistoryLast)
        return QStringLiteral("history%1%2")
            .arg((id - kHistoryFirst) / 2 + 1)
            .arg(QLatin1Char((id - kHistoryFirst) % 2 == 0 ? 'A' : 'B'));
    for (const Named& n : kNames) {
        if (id < n.first || id > n.last) continue;
        if (n.first == n.last) return QString::fromLatin1(n.name);
        // A range appends a 1-based index. For example, kSpeed4 + 2 gives "speed3", and
        // kFrameRate1 gives "frameRate1".
        return QStringLiteral("%1%2").arg(QLatin1String(n.name)).arg(id - n.first + 1);
    }
    // Any id outside every range, for example 999, gives "command999".
    return QStringLiteral("command%1").arg(id);
}

// Lists each of the sixteen menus the constructor creates, with each drive menu once, even though
// it appears in several places.
QList<QMenu*> ActionSet::allMenus() const {
    return {system_,    driveA_,      driveB_,    display_,    device_,     other_,
            help_,      joystick1_,   joystick2_, speedShort_, shortPopup_, fullPopup_,
            fullInner_, windowScale_, slotSave_,  slotLoad_};
}

} // namespace kivrel::app
