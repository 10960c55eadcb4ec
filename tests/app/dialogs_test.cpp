// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs on the offscreen platform: the settings sheet's controls and
// undo rule, the joystick pages, context help, the debugging windows' scroll
// bars and data change, and the about box's animation.
//
// With KIVREL_DIALOG_PICTURES set to a directory, every dialog is also saved
// there as a PNG picture for a look by eye.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QWhatsThis>
#include <functional>
#include <optional>
#include <vector>

#include "app/dialogs/about_box.h"
#include "app/dialogs/app_icons.h"
#include "app/dialogs/context_help.h"
#include "app/dialogs/debug_windows.h"
#include "app/dialogs/host_keys.h"
#include "app/dialogs/joystick_key_dialog.h"
#include "app/dialogs/settings_sheet.h"
#include "frontend/joystick_names.h"
#include "frontend/settings.h"
#include "machine/machine.h"

namespace kivrel::app {
namespace {

// Host joystick list for the sheet: a joystick counts as attached when its index is below the size
// of buttons, and each entry is that joystick's button count, so buttons = {1} gives one attached
// pad with one button and leaves joystick 2 unattached.
class FakeJoysticks final : public JoystickNames {
  public:
    std::vector<int> buttons; // one entry per attached joystick
    bool joystickAttached(int j) override { return j < static_cast<int>(buttons.size()); }
    // Names are numbered from 1, so joystick 0 reads "Pad 1" and button 0 reads "Button 1", the
    // texts the joystick page and key dialog tests compare against.
    std::string joystickName(int j) override { return "Pad " + std::to_string(j + 1); }
    int buttonCount(int j) override { return buttons[static_cast<size_t>(j)]; }
    std::string buttonName(int, int b) override { return "Button " + std::to_string(b + 1); }
};

// Finds a dialog child by the object name "control" plus the id, so id 1040 looks for
// "control1040" of type T. A missing or differently typed child records a non-fatal failure naming
// the id and returns null, and the test goes on.
template <class T> T* control(QWidget* dialog, int id) {
    T* found = dialog->findChild<T*>(QStringLiteral("control%1").arg(id));
    EXPECT_NE(found, nullptr) << "control " << id;
    return found;
}

// Runs action once the next modal dialog is up (exec() blocks the test).
void whenModal(std::function<void(QWidget*)> action) {
    // A zero-delay timer fires only once an event loop runs, which is the nested loop that exec()
    // starts, so the modal dialog is already up when the action runs. ASSERT_NE here leaves only
    // the lambda, not the test.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

// Spins a local event loop for the given time so that other timers, such as the about box's frame
// timer, can fire meanwhile.
void wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// adjustSize comes first so the grab has the layout's natural size rather than whatever size the
// widget had. A null grab fails the test. The file is written only when the environment variable
// names a folder, as dir/name.png.
void picture(QWidget* widget, const char* name) {
    widget->adjustSize();
    const QPixmap grabbed = widget->grab();
    EXPECT_FALSE(grabbed.isNull()) << name;
    if (const char* dir = std::getenv("KIVREL_DIALOG_PICTURES"))
        grabbed.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Each test starts from default Settings, which the sheet edits in place through the reference it
// is given.
class SettingsSheetTest : public ::testing::Test {
  protected:
    Settings settings;
};

TEST_F(SettingsSheetTest, CancelUndoesChangesOnEveryPageShownSinceOpening) {
    // A copy taken before the sheet exists, compared once the sheet has been cancelled.
    const Settings before = settings;
    SettingsSheet sheet(settings, nullptr);
    QDialog* d = sheet.dialog();
    auto* apply = d->findChild<QPushButton*>(QStringLiteral("apply"));
    // Apply starts greyed and is enabled by the first change.
    EXPECT_FALSE(apply->isEnabled());

    // Changes act at once: the slider writes settings.mouseSpeed as it moves, and its label shows
    // the value in tenths, so 25 reads "2.5".
    control<QSlider>(d, 1040)->setValue(25);
    EXPECT_EQ(control<QLabel>(d, 1041)->text(), QStringLiteral("2.5"));
    EXPECT_EQ(settings.mouseSpeed, 25);
    EXPECT_TRUE(apply->isEnabled());
    control<QCheckBox>(d, 1050)->click();
    control<QRadioButton>(d, 1078)->click();
    EXPECT_TRUE(settings.keyMode);
    EXPECT_EQ(settings.dispLed, 2);

    // The sound page shown for the first time, and a change there.
    d->findChild<QTabWidget*>(QStringLiteral("pages"))->setCurrentIndex(1);
    // On this page the label shows the slider value unscaled: 3 reads "3".
    control<QSlider>(d, 1011)->setValue(3);
    EXPECT_EQ(control<QLabel>(d, 1012)->text(), QStringLiteral("3"));
    control<QCheckBox>(d, 1010)->click();
    EXPECT_EQ(settings.psgVolume, 3);
    EXPECT_TRUE(settings.noSound);

    picture(d, "settings_sound");
    // The reject is queued before exec() blocks. exec() returning false and settings matching the
    // copy show that cancel restores changes both on the first page and on a page first shown
    // after opening.
    whenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(sheet.exec());
    EXPECT_EQ(settings, before);
}

// Apply moves the point that cancel returns to. The mouse speed applied before it survives the
// cancel, while the later changes are undone: beepVolume returns to the default 12 and dispLed
// returns to 1.
TEST_F(SettingsSheetTest, ApplyKeepsWhatCameBeforeIt) {
    SettingsSheet sheet(settings, nullptr);
    QDialog* d = sheet.dialog();
    auto* apply = d->findChild<QPushButton*>(QStringLiteral("apply"));
    control<QSlider>(d, 1040)->setValue(25);
    apply->click();
    EXPECT_FALSE(apply->isEnabled());
    control<QSlider>(d, 1018)->setValue(16);
    control<QRadioButton>(d, 1076)->click();
    picture(d, "settings_general");

    whenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_TRUE(sheet.exec()); // settings may have changed: Apply was pressed
    EXPECT_EQ(settings.mouseSpeed, 25);
    EXPECT_EQ(settings.beepVolume, 12);
    EXPECT_EQ(settings.dispLed, 1);
}

// A greyed control keeps the value read from the file even when OK is pressed.
TEST_F(SettingsSheetTest, OkKeepsEveryChangeAndTheGreyedChoicesValue) {
    // SurfMemory has no effect in a Qt window: greyed, saying so, its value
    // kept as the settings file had it.
    settings.surfMemory = true;
    SettingsSheet sheet(settings, nullptr);
    QDialog* d = sheet.dialog();
    auto* surface = control<QCheckBox>(d, 1079);
    EXPECT_FALSE(surface->isEnabled());
    EXPECT_TRUE(surface->isChecked());
    EXPECT_TRUE(surface->toolTip().contains(QStringLiteral("効果がありません")));
    // QAbstractButton::click does nothing on a disabled button, so surfMemory stays true.
    surface->click();
    // The display choices that do act say what they do here.
    EXPECT_TRUE(control<QCheckBox>(d, 1055)->toolTip().contains(QStringLiteral("640×400")));
    // This change is the one OK must keep: control 1058 sets fullMode.
    control<QCheckBox>(d, 1058)->click();
    // accepted() reports only how exec() ended; before exec() it is false.
    EXPECT_FALSE(sheet.accepted());
    whenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
    EXPECT_TRUE(sheet.exec());
    EXPECT_TRUE(sheet.accepted());
    EXPECT_TRUE(settings.fullMode);
    EXPECT_TRUE(settings.surfMemory);
}

TEST_F(SettingsSheetTest, JoystickPageListsTheHostButtons) {
    FakeJoysticks pads;
    pads.buttons = {1};
    // The joystick has one button, so stored button 1 has no list entry to show.
    settings.joy[0].button = {0, 1}; // Btn2's button is not below the count
    SettingsSheet sheet(settings, nullptr, &pads);
    QDialog* d = sheet.dialog();
    d->findChild<QTabWidget*>(QStringLiteral("pages"))->setCurrentIndex(2);

    EXPECT_EQ(control<QLabel>(d, 1030)->text(), QStringLiteral("Pad 1"));
    auto* btn1 = control<QComboBox>(d, 1032);
    // The list holds the none entry followed by one entry per host button, so one button gives 2
    // entries.
    ASSERT_EQ(btn1->count(), 2);
    EXPECT_EQ(btn1->itemText(0), QStringLiteral("なし"));
    EXPECT_EQ(btn1->itemText(1), QStringLiteral("Button 1"));
    // List index is stored button + 1, so stored button 0 selects index 1.
    EXPECT_EQ(btn1->currentIndex(), 1);
    EXPECT_EQ(control<QComboBox>(d, 1033)->currentIndex(), 0); // "なし" shown, 1 kept
    EXPECT_EQ(settings.joy[0].button[1], 1);
    btn1->setCurrentIndex(0);
    // Choosing the none entry stores 32, not -1 or 0.
    EXPECT_EQ(settings.joy[0].button[0], 32);

    // Joystick 2 is not attached.
    EXPECT_EQ(control<QLabel>(d, 1031)->text(), QStringLiteral("接続されていません"));
    // With joystick 2 unattached, its two button lists and its key button 1062 are greyed, while
    // joystick 1's key button 1061 stays usable.
    EXPECT_FALSE(control<QComboBox>(d, 1034)->isEnabled());
    EXPECT_FALSE(control<QComboBox>(d, 1035)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(d, 1062)->isEnabled());
    EXPECT_TRUE(control<QPushButton>(d, 1061)->isEnabled());
    picture(d, "settings_joystick");
    d->reject();
    // Closing with reject restores the stored button that the list change overwrote.
    EXPECT_EQ(settings.joy[0].button[0], 0);
}

// Only a single key combination parses. An empty value gives nullopt, meaning the command keeps
// its default. "None" in either case gives an empty sequence, meaning no key. Blanks around the
// value are trimmed.
TEST(HostKeysTest, SettingValuesReadAsOneKeyOrNoneOrTheDefault) {
    const struct {
        const char* value;
        std::optional<QKeySequence> keys; // nothing: the command keeps its default
    } cases[] = {
        {"", std::nullopt},
        {"None", QKeySequence()},
        {"none", QKeySequence()},
        {"Ctrl+F5", QKeySequence(Qt::CTRL | Qt::Key_F5)},
        {" Shift+Alt+S ", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_S)},
        {"Ctrl+A, B", std::nullopt}, // a sequence of two keys
        {"F7", std::nullopt},        // the program's own: previous speed
        {"Ctrl+CapsLock", std::nullopt},
        {"Menu", std::nullopt},
        {"Ctrl+Nothing", std::nullopt},
    };
    // Every value that parses must survive a round trip through hostKeyText and back.
    for (const auto& c : cases) {
        EXPECT_EQ(parseHostKey(c.value), c.keys) << c.value;
        if (c.keys) {
            EXPECT_EQ(parseHostKey(hostKeyText(*c.keys)), c.keys) << c.value;
        }
    }
    const HostKeyCommand pause{"pause", QStringLiteral("一時停止"), QKeySequence(Qt::Key_Pause)};
    // hostKeyInForce uses the stored value only when it parses. With no entry, or with F7 (which
    // parses to nullopt), the default Pause stays.
    EXPECT_EQ(hostKeyInForce(pause, {}), QKeySequence(Qt::Key_Pause));
    EXPECT_EQ(hostKeyInForce(pause, {{"pause", "F7"}}), QKeySequence(Qt::Key_Pause));
    EXPECT_EQ(hostKeyInForce(pause, {{"pause", "Ctrl+P"}}), QKeySequence(Qt::CTRL | Qt::Key_P));
}

TEST_F(SettingsSheetTest, KeyPageSetsClearsAndRefusesTheProgramsKeys) {
    const std::vector<HostKeyCommand> commands = {
        {"reset", QStringLiteral("システム > リセット"), QKeySequence(Qt::Key_F8)},
        {"quicksave", QStringLiteral("システム > クイックセーブ"),
         QKeySequence(Qt::SHIFT | Qt::Key_F10)},
    };
    // "other" names no listed command, and the key page must leave it untouched.
    settings.hostKeys = {{"reset", "Ctrl+R"}, {"other", "kept as it is"}};
    const Settings before = settings;
    SettingsSheet sheet(settings, nullptr, nullptr, commands);
    QDialog* d = sheet.dialog();
    auto* tabs = d->findChild<QTabWidget*>(QStringLiteral("pages"));
    tabs->setCurrentIndex(3);
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("キー"));
    auto* reset = d->findChild<QKeySequenceEdit*>(QStringLiteral("key_reset"));
    auto* quickSave = d->findChild<QKeySequenceEdit*>(QStringLiteral("key_quicksave"));
    auto* problem = d->findChild<QLabel*>(QStringLiteral("keyProblem"));
    ASSERT_TRUE(reset && quickSave && problem);
    EXPECT_EQ(reset->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(quickSave->keySequence(), QKeySequence(Qt::SHIFT | Qt::Key_F10));
    picture(d, "settings_keys");

    // Setting a sequence alone does not store it; the sheet acts on editingFinished, which is
    // emitted here as if the user had finished typing.
    auto type = [](QKeySequenceEdit* edit, const QKeySequence& keys) {
        edit->setKeySequence(keys);
        Q_EMIT edit->editingFinished();
    };
    // A key of its own; only the first key of a sequence counts.
    type(quickSave, QKeySequence(Qt::CTRL | Qt::Key_S, QKeyCombination(Qt::Key_X)));
    EXPECT_EQ(settings.hostKeys["quicksave"], "Ctrl+S");
    EXPECT_EQ(quickSave->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_TRUE(problem->text().isEmpty());
    // Another command's key, and a key the program keeps, are refused with
    // the reason; the field shows the key in force again.
    const struct {
        QKeySequence keys;
        const char* reason;
    } refused[] = {{QKeySequence(Qt::CTRL | Qt::Key_R), "リセット"},
                   {QKeySequence(Qt::Key_F7), "別の働き"}};
    // Each refused key leaves the stored value and the field at Ctrl+S and puts the reason into
    // the keyProblem label. Ctrl+R is refused because reset holds it; F7 is refused because the
    // program keeps it.
    for (const auto& r : refused) {
        type(quickSave, r.keys);
        EXPECT_EQ(settings.hostKeys["quicksave"], "Ctrl+S") << r.reason;
        EXPECT_EQ(quickSave->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_S)) << r.reason;
        EXPECT_TRUE(problem->text().contains(QString::fromUtf8(r.reason))) << r.reason;
    }
    // The clear button: no key; "既定": the key out of the box, not stored.
    quickSave->clear();
    EXPECT_EQ(settings.hostKeys["quicksave"], "None");
    d->findChild<QPushButton*>(QStringLiteral("defaultKey_reset"))->click();
    EXPECT_EQ(settings.hostKeys.count("reset"), 0u);
    EXPECT_EQ(reset->keySequence(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(settings.hostKeys["other"], "kept as it is");

    whenModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(sheet.exec());
    // Cancel brings back reset's Ctrl+R and removes quicksave's entry, because the whole hostKeys
    // map is compared with the copy.
    EXPECT_EQ(settings, before);
}

TEST_F(SettingsSheetTest, KeyDialogCancelKeepsItsChangesUntilTheSheetIsCancelled) {
    FakeJoysticks pads;
    pads.buttons = {1};
    SettingsSheet sheet(settings, nullptr, &pads);
    QDialog* d = sheet.dialog();
    auto* apply = d->findChild<QPushButton*>(QStringLiteral("apply"));

    // Button 1061 opens the key dialog modally over the sheet, so this action runs inside the key
    // dialog's own exec().
    whenModal([](QWidget* keys) {
        // A one-button joystick: only key entry 1 can be set.
        EXPECT_EQ(keys->windowTitle(), QStringLiteral("ジョイスティック キー設定"));
        EXPECT_EQ(control<QLabel>(keys, 1071)->text(), QStringLiteral("Pad 1"));
        EXPECT_TRUE(control<QComboBox>(keys, 1072)->isEnabled());
        EXPECT_TRUE(control<QComboBox>(keys, 1067)->isEnabled());
        // Entries 2 to 4 use the ids 1071 + entry and 1066 + entry. All of them are greyed because
        // the pad has only one button.
        for (int entry = 2; entry <= 4; ++entry) {
            EXPECT_FALSE(control<QComboBox>(keys, 1071 + entry)->isEnabled());
            EXPECT_FALSE(control<QComboBox>(keys, 1066 + entry)->isEnabled());
        }
        auto* up = control<QComboBox>(keys, 1063);
        // The key lists hold 55 entries, the last of which is "Z".
        EXPECT_EQ(up->count(), 55);
        EXPECT_EQ(up->itemText(54), QStringLiteral("Z"));
        // Focus starts on the up list.
        EXPECT_EQ(keys->focusWidget(), up);
        up->setCurrentIndex(5);
        control<QComboBox>(keys, 1067)->setCurrentIndex(19);
        picture(keys, "joystick_keys");
        // Cancelling the key dialog leaves its choices in settings (the next two checks), and only
        // cancelling the sheet restores them.
        keys->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    });
    control<QPushButton>(d, 1061)->click();
    EXPECT_EQ(settings.joy[0].keyUp, 5);
    EXPECT_EQ(settings.joy[0].keyCode[0], 19);
    EXPECT_FALSE(apply->isEnabled()); // only the key dialog's OK enables Apply

    // This time OK is pressed, which is what enables the sheet's Apply.
    whenModal([](QWidget* keys) { keys->findChild<QPushButton*>(QStringLiteral("ok"))->click(); });
    control<QPushButton>(d, 1061)->click();
    EXPECT_TRUE(apply->isEnabled());

    d->reject();
    // Rejecting the sheet undoes the key dialog's changes as well: keyUp and keyCode[0] return to
    // 0.
    EXPECT_EQ(settings.joy[0].keyUp, 0);
    EXPECT_EQ(settings.joy[0].keyCode[0], 0);
}

TEST_F(SettingsSheetTest, KeyDialogWithoutTheJoystickDisablesEveryList) {
    // Built directly for joystick index 1 with no JoystickNames, so every one of its 12 lists is
    // greyed.
    JoystickKeyDialog keys(settings, nullptr, 1, nullptr);
    const auto lists = keys.findChildren<QComboBox*>();
    EXPECT_EQ(lists.size(), 12);
    for (QComboBox* list : lists)
        EXPECT_FALSE(list->isEnabled());
}

TEST_F(SettingsSheetTest, HelpTextsOnTheirControls) {
    SettingsSheet sheet(settings, nullptr);
    QDialog* d = sheet.dialog();
    EXPECT_EQ(control<QCheckBox>(d, 1050)->whatsThis(),
              QStringLiteral("キーボードの配列をSMC用の配列ではなくWindows配列にします"));
    EXPECT_EQ(control<QSlider>(d, 1040)->whatsThis(),
              QStringLiteral("SMCとWindowsでのマウス移動量の比率を決めます"));
    EXPECT_EQ(
        control<QCheckBox>(d, 1079)->whatsThis(),
        QStringLiteral("この環境では効果がありません（画像はいつもシステムメモリにあります）"));
    EXPECT_EQ(control<QRadioButton>(d, 1077)->whatsThis(),
              QStringLiteral("画面左下または左上にLEDの状態を小さいサイズで表示します"));
    EXPECT_EQ(control<QCheckBox>(d, 1020)->whatsThis(),
              QStringLiteral("BEEP音がおかしい場合にチェックしてみてください"));
    // The button lists carry no help text.
    EXPECT_TRUE(control<QComboBox>(d, 1032)->whatsThis().isEmpty());

    // F1 shows the focused control's text; a control without one shows nothing.
    d->move(2000, 2000); // away from the mouse
    d->show();
    control<QCheckBox>(d, 1051)->setFocus();
    // True when the focused control has help text. The popup is found by Qt's internal class name
    // among the top-level widgets.
    EXPECT_TRUE(showContextHelp(d));
    QWidget* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QWhatsThat") && w->isVisible()) popup = w;
    ASSERT_NE(popup, nullptr);
    picture(popup, "help_popup");
    // Hidden so the next check starts with no popup showing.
    QWhatsThis::hideText();
    d->findChild<QTabWidget*>(QStringLiteral("pages"))->setCurrentIndex(2);
    control<QPushButton>(d, 1061)->setFocus();
    // Button 1061 has no help text, so nothing is shown and false is returned.
    EXPECT_FALSE(showContextHelp(d));
    d->reject();
}

// ---------------------------------------------------------------- debugging windows

// LD A,05; JP 1234; NOPs: the program counter starts at 0.
MachineConfig debugMachineConfig() {
    MachineConfig config;
    // The remaining ROM reads as zero bytes, which are the NOPs.
    config.systemRom = {0x3E, 0x05, 0xC3, 0x34, 0x12};
    return config;
}

class DebugWindowTest : public ::testing::Test {
  protected:
    // Reads all registers, changes only pc and writes them back, so the other registers keep their
    // values.
    void setProgramCounter(uint16_t pc) {
        Registers r = machine.debug().registers();
        r.pc = pc;
        machine.debug().setRegisters(r);
    }
    FixedHostClock clock;
    // Members are built in declaration order, so clock already exists when machine takes its
    // address.
    Machine machine{debugMachineConfig(), {&clock}};
    // Shared between windows, so a window opened later starts where the previous one was left.
    DebugViewState views;
};

// One bar step is one 16-byte row: the maximum is 65536/16 − 1 = 4095, and the value is start/16.
// To the maximum gives start 0xFF00 (0x10000 − 16 rows × 16 bytes, one full page), value 0xFF0. A
// single step back subtracts 0x10, giving 0xFEF0; a page step subtracts 0x100, giving 0xFDF0.
TEST_F(DebugWindowTest, DumpScrollBarFollowsTheDumpRules) {
    MemoryDumpWindow window(machine.debug(), views, nullptr);
    QScrollBar* bar = window.scrollBar();
    EXPECT_EQ(bar->maximum(), 4095);
    EXPECT_EQ(bar->pageStep(), 16);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(window.view().start(), 0xFF00);
    EXPECT_EQ(bar->value(), 0xFF0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(window.view().start(), 0xFEF0);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(window.view().start(), 0xFDF0);
    EXPECT_EQ(bar->value(), 0xFDF);
    picture(&window, "memory_dump");

    // The dump reopens where it was left.
    MemoryDumpWindow again(machine.debug(), views, nullptr);
    EXPECT_EQ(again.view().start(), 0xFDF0);
    EXPECT_EQ(again.scrollBar()->value(), 0xFDF);
}

// Opens the window's pop-up menu with a right click at a point of its
// client area; returns the menu's items.
QStringList popupItems(QWidget* window, QPoint at) {
    // The queued lambda runs inside the menu's own loop, started by the context-menu event. It
    // lists each item, writing "-" for a separator and adding " (off)" for a greyed item, then
    // closes the menu. sendEvent returns only after that, so items is filled when it is returned.
    QStringList items;
    QTimer::singleShot(0, [&items] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        for (QAction* action : popup->actions())
            items << (action->isSeparator()
                          ? QStringLiteral("-")
                          : action->text() + (action->isEnabled() ? "" : " (off)"));
        popup->close();
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, window->mapToGlobal(at));
    QApplication::sendEvent(window, &click);
    return items;
}

TEST_F(DebugWindowTest, PopUpMenusNameTheAddress) {
    views.dumpStart = 0x4000;
    MemoryDumpWindow dump(machine.debug(), views, nullptr);
    // x skips six character cells before the first byte and then two bytes of three cells each. y
    // skips two lines and then three rows. This lands on row 3, byte 2: 0x4000 + 3 × 16 + 2 =
    // 0x4032.
    const int cw = dump.charWidth(), lh = dump.lineHeight();
    // On the byte +2 of the fourth row.
    EXPECT_EQ(popupItems(&dump, QPoint(6 * cw + 2 * 3 * cw + 1, 2 * lh + 3 * lh + 1)),
              (QStringList{"アドレス:4032 (off)", "-", "データ変更(&D)...", "アドレス入力(&A)...",
                           "-", "閉じる(&C)"}));
    // The right click also selects the byte under it.
    EXPECT_EQ(dump.view().selected(), 0x4032);
    // A click at (cw, lh), above the byte rows, names the view's start, 0x4000.
    EXPECT_EQ(popupItems(&dump, QPoint(cw, lh)).first(), QStringLiteral("アドレス:4000 (off)"));

    setProgramCounter(0x1234);
    DisassemblyWindow disassembly(machine.debug(), views, machine.programCounter(), nullptr);
    // The disassembly menu names the program counter and has no data-change item.
    EXPECT_EQ(popupItems(&disassembly, QPoint(5 * cw, 5 * lh)),
              (QStringList{"アドレス:1234 (off)", "-", "アドレス入力(&A)...", "-", "閉じる(&C)"}));
}

TEST_F(DebugWindowTest, DataChangeWritesRamAndMovesTheView) {
    MemoryDumpWindow window(machine.debug(), views, nullptr);
    whenModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("データ変更"));
        control<QComboBox>(dialog, 1060)->setEditText(QStringLiteral("1234"));
        control<QComboBox>(dialog, 1061)->setEditText(QStringLiteral("5a"));
        // Button 1062 writes at once without closing the dialog, and stores the value in upper
        // case.
        control<QPushButton>(dialog, 1062)->click();
        // The lists now hold what was written; the dialog stays open.
        EXPECT_EQ(control<QComboBox>(dialog, 1060)->itemText(0), QStringLiteral("1234"));
        EXPECT_EQ(control<QComboBox>(dialog, 1061)->itemText(0), QStringLiteral("5A"));
        picture(dialog, "data_change");
        dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    window.changeData();
    EXPECT_EQ(machine.debug().peekRam(0x1234), 0x5A);
    // The view moves to the row holding the written address: 0x1234 becomes 0x1230, bar value
    // 0x123.
    EXPECT_EQ(window.view().start(), 0x1230);
    EXPECT_EQ(window.scrollBar()->value(), 0x123);

    whenModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("アドレス入力"));
        auto* address = control<QComboBox>(dialog, 1060);
        // The address dialog begins with the address last written.
        EXPECT_EQ(address->currentText(), QStringLiteral("1234"));
        address->setEditText(QStringLiteral("8000"));
        picture(dialog, "address_input");
        dialog->findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    window.enterAddress();
    EXPECT_EQ(window.view().start(), 0x8000);
}

TEST_F(DebugWindowTest, DisassemblyOpensAtTheProgramCounterAndStepsByInstruction) {
    setProgramCounter(0x0002);
    DisassemblyWindow window(machine.debug(), views, machine.programCounter(), nullptr);
    EXPECT_EQ(window.view().start(), 0x0002);
    QScrollBar* bar = window.scrollBar();
    // One step moves past a whole instruction: from JP 1234 at 2 (3 bytes) to 5. The bar value
    // stays 0 because 5/16 = 0.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(window.view().start(), 0x0005); // past JP 1234
    EXPECT_EQ(bar->value(), 0);
    // A step back moves one byte, from 5 to 4.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(window.view().start(), 0x0004);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(window.view().start(), 0xFFE0);
    EXPECT_EQ(bar->value(), 0xFFE);
    // The thumb position maps to start = value × 16, so 0x100 gives 0x1000.
    bar->setSliderPosition(0x100); // dragging the thumb
    EXPECT_EQ(window.view().start(), 0x1000);
    // Start is set back to 0 so the picture shows the ROM's code.
    window.view().setStart(0x0000);
    picture(&window, "disassembly");
}

// ---------------------------------------------------------------- about box

TEST(AboutBoxTest, IconRunsThroughFourFramesAndGoesOnWhereItStopped) {
    EXPECT_FALSE(programIcon().isNull());
    for (int frame = 0; frame < 4; ++frame)
        EXPECT_EQ(aboutIconFrame(frame).size(), QSize(32, 32));

    QWidget owner;
    owner.resize(640, 400);
    {
        AboutBox box(&owner);
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("control1001"))->text(),
                  QStringLiteral("Kivrel Version 0.17\n Sony SMC-777 emulator\n"));
        EXPECT_EQ(box.nextFrame(), 0);
        box.show();
        // Two frame periods plus 100 ms of slack let both ticks fire before the box is closed, so
        // nextFrame reads 2.
        wait(AboutBox::kFrameMilliseconds * 2 + 100);
        box.accept();
        // Accepting stops the animation; the later wait must not move the frame.
        EXPECT_EQ(box.nextFrame(), 2);
        wait(AboutBox::kFrameMilliseconds + 100); // stopped
        EXPECT_EQ(box.nextFrame(), 2);
        picture(&box, "about");
    }
    // The frame index outlives the box, so a new box continues from frame 2.
    AboutBox again(&owner);
    EXPECT_EQ(again.nextFrame(), 2);
}

} // namespace
} // namespace kivrel::app

int main(int argc, char** argv) {
    // QApplication has to exist before any widget is made.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Nonzero when any test fails.
    return RUN_ALL_TESTS();
}
