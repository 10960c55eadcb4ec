/*
 * Builds every menu of the main window from one pool of actions keyed by command id. The add
 * helper creates an action the first time an id is seen and hands back that same action
 * afterwards, so the menu bar, the short pop-up and the full pop-up all hold the same QAction
 * objects. Clicking an item only emits command with its id. Check marks, enabled states and texts
 * change only through setChecked, setEnabled and setText. The constructor must build the seven top
 * menus before the two pop-ups, which reuse the drive menus and look up actions already in the
 * map.
 */
#include "app/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/command_ids.h"

namespace kivrel::app {

namespace {
// Seven entries in the order of the ids kSpeed4 + 0 to kSpeed4 + 6; an ampersand marks the letter
// Qt underlines as the item's mnemonic.
const char* const kSpeedTexts[] = {"&4MHz",  "&5MHz",  "&6MHz",  "&8MHz",
                                   "1&0MHz", "1&2MHz", "&NoWait"};
// Three entries, matching kWindowScale1 + 0 to kWindowScale1 + 2.
const char* const kWindowScaleTexts[] = {"等倍(&1)", "2倍(&2)", "3倍(&3)"};
// Six entries, matching kFrameRate1 + 0 to kFrameRate1 + 5.
const char* const kFrameRateTexts[] = {"60FPS(1/&1 FULL)", "30FPS(1/&2)", "20FPS(1/&3)",
                                       "15FPS(1/&4)",      "12FPS(1/&5)", "10FPS(1/&6)"};
} // namespace

MenuSet::MenuSet(QWidget* owner) : QObject(owner), owner_(owner) {
    system_ = new QMenu(QStringLiteral("システム(&S)"), owner);
    add(system_, kReset, QStringLiteral("リセット(&R)\tF8"));
    add(system_, kNmiReset, QStringLiteral("NMIリセット(&N)"));
    system_->addSeparator();
    add(system_, kSaveState, QStringLiteral("状態保存(&S)..."));
    add(system_, kLoadState, QStringLiteral("状態復帰(&L)..."));
    system_->addSeparator();
    add(system_, kSettings, QStringLiteral("設定(&C)..."));
    system_->addSeparator();
    add(system_, kSaveAndExit, QStringLiteral("保存して終了(&W)"));
    add(system_, kExit, QStringLiteral("終了(&Q)"));

    // One loop builds both drive menus: drive 0 is A and drive 1 is B, and the flag a picks each
    // id and title.
    for (int drive = 0; drive < 2; ++drive) {
        const bool a = drive == 0;
        QMenu* menu =
            new QMenu(a ? QStringLiteral("ドライブ&A") : QStringLiteral("ドライブ&B"), owner);
        // A disabled item that only shows text, starting as "A: " or "B: "; setText can change it
        // later through its id.
        add(menu, a ? kDriveALabel : kDriveBLabel,
            a ? QStringLiteral("A: ") : QStringLiteral("B: "))
            ->setEnabled(false);
        add(menu, a ? kDriveAOpen : kDriveBOpen, QStringLiteral("　開く(&O)..."));
        add(menu, a ? kDriveAEject : kDriveBEject, QStringLiteral("　イジェクト(&E)"));
        add(menu, a ? kDriveAProtect : kDriveBProtect, QStringLiteral("　プロテクト(&P)"), true);
        menu->addSeparator();
        // Fifteen history slots per drive, with the two drives' ids interleaved: slot k of drive d
        // is kHistoryFirst + 2 * (k - 1) + d, so slot 3 of drive B is kHistoryFirst + 5. Only
        // slots 1 to 9 get a digit mnemonic; slots 10 to 15 read " :".
        for (int k = 1; k <= 15; ++k) {
            QString text = k <= 9 ? QStringLiteral("&%1:").arg(k) : QStringLiteral(" :");
            add(menu, kHistoryFirst + 2 * (k - 1) + drive, text);
        }
        (a ? driveA_ : driveB_) = menu;
    }

    display_ = new QMenu(QStringLiteral("表示(&F)"), owner);
    add(display_, kFullScreen, QStringLiteral("全画面切替\tF10"), true);
    display_->addSeparator();
    for (int i = 0; i < 6; ++i)
        add(display_, kFrameRate1 + i, QString::fromUtf8(kFrameRateTexts[i]), true);
    display_->addSeparator();
    // A submenu owned by the display menu; allMenus lists it separately.
    windowScale_ = display_->addMenu(QStringLiteral("ウィンドウサイズ(&W)"));
    for (int i = 0; i < 3; ++i)
        add(windowScale_, kWindowScale1 + i, QString::fromUtf8(kWindowScaleTexts[i]), true);

    device_ = new QMenu(QStringLiteral("デバイス(&V)"), owner);
    joystick1_ = device_->addMenu(QStringLiteral("ジョイスティック-1(&A)"));
    add(joystick1_, kJoy1Joystick1, QStringLiteral("ジョイスティック-1(&A)"), true);
    add(joystick1_, kJoy1Joystick2, QStringLiteral("ジョイスティック-2(&B)"), true);
    add(joystick1_, kJoy1MouseJoystick, QStringLiteral("マウス(ジョイスティック)(&J)"), true);
    joystick2_ = device_->addMenu(QStringLiteral("ジョイスティック-2(&B)"));
    add(joystick2_, kJoy2Joystick1, QStringLiteral("ジョイスティック-1(&A)"), true);
    add(joystick2_, kJoy2Joystick2, QStringLiteral("ジョイスティック-2(&B)"), true);
    add(joystick2_, kJoy2MouseJoystick, QStringLiteral("マウス(ジョイスティック)(&J)"), true);
    add(joystick2_, kJoy2Mouse, QStringLiteral("マウス(&M)\tF12"), true);
    device_->addSeparator();
    add(device_, kPaste, QStringLiteral("貼り付け(&P)"));
    add(device_, kPasteStop, QStringLiteral("貼り付け停止(&S)"));
    device_->addSeparator();
    // The short pop-up's speed submenu reuses these seven actions through action(), so this call
    // must come before that submenu is filled.
    addSpeedItems(device_);

    other_ = new QMenu(QStringLiteral("その他(&O)"), owner);
    add(other_, kScreenshot, QStringLiteral("画面セーブ(表示サイズ)(&S)...\tF9"));
    add(other_, kScreenshotRealSize, QStringLiteral("画面セーブ(実サイズ)(&H)..."));
    add(other_, kClockDisplay, QStringLiteral("クロック表示(&C)"), true);
    add(other_, kFrameDisplay, QStringLiteral("フレーム表示(&F)"), true);
    add(other_, kDataOutput, QStringLiteral("データ出力(&W)"));
    add(other_, kTraceOutput, QStringLiteral("トレース出力(&T)"), true);
    add(other_, kPrinterOutput, QStringLiteral("プリンタ出力(&P)"), true);
    add(other_, kMemoryDump, QStringLiteral("メモリダンプ(&M)..."));
    add(other_, kDisassembly, QStringLiteral("アセンブラ表示(&A)..."));

    help_ = new QMenu(QStringLiteral("ヘルプ(&H)"), owner);
    add(help_, kAbout, QStringLiteral("バージョン情報(&A)..."));

    // The short pop-up (right click).
    shortPopup_ = new QMenu(owner);
    // addMenu returns the drive menu's own menu action, so this text is the menu's title
    // everywhere that menu appears.
    QAction* shortA = shortPopup_->addMenu(driveA_);
    shortA->setText(QStringLiteral("ドライブ&A"));
    QAction* shortB = shortPopup_->addMenu(driveB_);
    shortB->setText(QStringLiteral("ドライブ&B"));
    shortPopup_->addSeparator();
    shortPopup_->addAction(action(kReset));
    shortPopup_->addSeparator();
    shortPopup_->addAction(action(kSaveState));
    shortPopup_->addAction(action(kLoadState));
    shortPopup_->addSeparator();
    shortPopup_->addAction(action(kFullScreen));
    shortPopup_->addSeparator();
    speedShort_ = shortPopup_->addMenu(QStringLiteral("CPU速度"));
    // These ids already exist from addSpeedItems; if they were missing, action() would return
    // nullptr here.
    for (int i = 0; i < 7; ++i)
        speedShort_->addAction(action(kSpeed4 + i));
    shortPopup_->addSeparator();
    shortPopup_->addAction(action(kScreenshot));
    shortPopup_->addAction(action(kScreenshotRealSize));
    shortPopup_->addSeparator();
    shortPopup_->addAction(action(kSettings));
    shortPopup_->addSeparator();
    shortPopup_->addAction(action(kSaveAndExit));
    shortPopup_->addAction(action(kExit));

    // The full pop-up (full screen): "ポップアップ" holding the seven menus.
    fullPopup_ = new QMenu(owner);
    // The full pop-up has a single entry whose submenu holds the same seven menu objects as the
    // menu bar.
    fullInner_ = fullPopup_->addMenu(QStringLiteral("ポップアップ"));
    for (QMenu* m : {system_, driveA_, driveB_, display_, device_, other_, help_})
        fullInner_->addMenu(m);
}

// Only the first call for an id uses text and checkable. A later call with the same id ignores
// both and adds the existing action to another menu. Actions are parented to the owner widget, not
// to this object.
QAction* MenuSet::add(QMenu* menu, int id, const QString& text, bool checkable) {
    auto it = actions_.find(id);
    QAction* a;
    if (it != actions_.end()) {
        a = it->second;
    } else {
        a = new QAction(text, owner_);
        a->setCheckable(checkable);
        // Check marks follow the state the program sets, never a click alone.
        connect(a, &QAction::triggered, this, [this, a, id] {
            // Qt has already toggled a checkable action before triggered fires. Flipping it back
            // leaves the mark as it was until the program calls setChecked.
            if (a->isCheckable()) a->setChecked(!a->isChecked());
            Q_EMIT command(id);
        });
        actions_[id] = a;
    }
    menu->addAction(a);
    return a;
}

// Creates the checkable speed actions, or adds the existing ones, in the order of kSpeedTexts.
void MenuSet::addSpeedItems(QMenu* menu) {
    for (int i = 0; i < 7; ++i)
        add(menu, kSpeed4 + i, QString::fromUtf8(kSpeedTexts[i]), true);
}

// The same seven menu objects also sit inside the full pop-up, so a change made through an id
// shows in both places.
void MenuSet::populateMenuBar(QMenuBar* bar) {
    for (QMenu* m : {system_, driveA_, driveB_, display_, device_, other_, help_})
        bar->addMenu(m);
}

// Returns nullptr for an id that add never saw.
QAction* MenuSet::action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Does nothing for an unknown id. Unlike a click, this is the call that actually changes a check
// mark.
void MenuSet::setChecked(int id, bool checked) {
    if (QAction* a = action(id)) a->setChecked(checked);
}

void MenuSet::setEnabled(int id, bool enabled) {
    if (QAction* a = action(id)) a->setEnabled(enabled);
}

void MenuSet::setText(int id, const QString& text) {
    if (QAction* a = action(id)) a->setText(text);
}

// Lists all fourteen menus built here: the seven top menus, the submenus and both pop-ups.
QList<QMenu*> MenuSet::allMenus() const {
    return {system_,    driveA_,    driveB_,     display_,    device_,    other_,     help_,
            joystick1_, joystick2_, speedShort_, shortPopup_, fullPopup_, fullInner_, windowScale_};
}

} // namespace kivrel::app
