// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program on the offscreen platform: start-up, the menu
// commands as a table of effects, the pause rule, the window's keys, and
// the single instance. The machine runs the typewriter test program as its
// system ROM; frames are run by the tests themselves (the frame loop is
// stopped), file dialogs are scripted and error boxes recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>

#include "app/actions.h"
#include "app/command_ids.h"
#include "app/commands.h"
#include "app/machine_controller.h"
#include "app/main_window.h"
#include "app/picture_widget.h"
#include "app/program.h"
#include "app/qt_host_keyboard.h"
#include "app/single_instance.h"
#include "app/window_control.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "machine/machine.h"
#include "support/test_machine.h"

#include "program_fixture.h"

namespace kivrel::app {
namespace {

// ---------------------------------------------------------------- start-up and shutdown

TEST_F(ProgramTest, StartsPausedUntilReadyThenRunsAndWritesTheSettingsAtExit) {
    ASSERT_TRUE(start());
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(program->runState(), RunControl::kRunning);
    EXPECT_TRUE(sound.open);
    frames(30);
    // The typewriter's title is on row 0, in 80 columns.
    EXPECT_EQ(machine().debug().cram()[0], 'K');
    EXPECT_EQ(program->window().windowTitle(), QStringLiteral("Kivrel v0.17"));
    EXPECT_EQ(program->picture().surfaceSize(), QSize(680, 440));
    EXPECT_EQ(program->picture().image().size(), QSize(680, 440));

    program->settings().psgVolume = 7;
    program->windowControl().windowMoved(33, 44);
    program->shutdown();
    const Settings written = parseSettings(
        std::string(reinterpret_cast<const char*>(fileBytes(dir.file("Kivrel.ini")).data()),
                    fileBytes(dir.file("Kivrel.ini")).size()));
    EXPECT_EQ(written.psgVolume, 7);
    EXPECT_EQ(written.winPosX, 33);
    EXPECT_EQ(written.winPosY, 44);
    EXPECT_EQ(written.windowScale, 1);
    EXPECT_FALSE(written.dispSplash);
    EXPECT_FALSE(sound.open);
}

TEST_F(ProgramTest, SystemRomMissingUnreadableOrShort) {
    // Without smcrom.dat the built-in ROM runs, and the title says so.
    fs::remove(dir.file("smcrom.dat"));
    ASSERT_TRUE(start());
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_TRUE(program->builtInRom());
    EXPECT_EQ(program->window().windowTitle(), QStringLiteral("Kivrel v0.17 [内蔵ROM]"));
    program->shutdown();

    // A smcrom.dat that cannot be read is an error, not a silent fallback.
    fs::create_directory(dir.file("smcrom.dat"));
    const auto settingsBefore = fileBytes(dir.file("Kivrel.ini"));
    EXPECT_FALSE(start());
    EXPECT_EQ(ui.errors, std::vector<std::string>{"Shadow ROM イメージが見つかりません。"});
    program->shutdown();
    // An abandoned start-up leaves the settings file alone.
    EXPECT_EQ(fileBytes(dir.file("Kivrel.ini")), settingsBefore);
    fs::remove(dir.file("smcrom.dat"));

    // A short image loads what it has; the rest of the ROM reads 0.
    ui.errors.clear();
    writeBytes(dir.file("smcrom.dat"), {0xF3, 0x76}); // DI; HALT
    ASSERT_TRUE(start());
    EXPECT_TRUE(ui.errors.empty());
    frames(2);
    EXPECT_EQ(machine().debug().registers().pc, 0x0001); // halted
}

TEST_F(ProgramTest, CommandLineSnapshotIsRestoredAtStartUp) {
    ASSERT_TRUE(start());
    tap(Qt::Key_Q, 24); // X11 key code of Q
    frames(3);
    ASSERT_EQ(typedAt(0), 'Q');
    dialogs.script.choose(dir.file("state.sm7"));
    program->commands().handleCommand(kSaveState);
    ASSERT_EQ(fs::file_size(dir.file("state.sm7")), kSnapshotFileSize);
    program->shutdown();

    ASSERT_TRUE(start({dir.file("state.sm7")}));
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(typedAt(0), 'Q');
}

// ---------------------------------------------------------------- commands

struct CommandCase {
    const char* name;
    int id;
    std::function<void(ProgramTest&)> before;
    std::function<void(ProgramTest&)> check;
};

class CommandTableTest : public ProgramTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTableTest, EffectOnMachineSettingsAndCheckMarks) {
    ASSERT_TRUE(start());
    frames(5);
    const CommandCase& c = GetParam();
    if (c.before) c.before(*this);
    program->commands().handleCommand(c.id);
    c.check(*this);
    // Every command returns to a running emulation.
    if (!program->windowControl().closing()) {
        EXPECT_TRUE(eventually([&] { return program->runState() == RunControl::kRunning; }))
            << c.name;
    }
}

const CommandCase kCommandCases[] = {
    {"Reset", kReset, nullptr,
     [](ProgramTest& t) {
         EXPECT_EQ(t.machine().debug().registers().pc, 0);
         EXPECT_EQ(t.core().portRead(0x1C), 0x80); // the user reset is visible
     }},
    {"Nmi", kNmiReset, nullptr,
     [](ProgramTest& t) { EXPECT_EQ(t.machine().debug().registers().pc, 0x66); }},
    {"FrameRate3", kFrameRate1 + 2, nullptr,
     [](ProgramTest& t) {
         EXPECT_EQ(t.program->settings().frameRate, 3);
         EXPECT_EQ(t.machine().options().frameRate, 3);
         EXPECT_TRUE(t.checked(kFrameRate1 + 2));
         EXPECT_FALSE(t.checked(kFrameRate1));
     }},
    {"FrameRateAlreadyChecked", kFrameRate1, nullptr,
     [](ProgramTest& t) {
         EXPECT_EQ(t.program->settings().frameRate, 1);
         EXPECT_TRUE(t.checked(kFrameRate1));
     }},
    {"Speed8", kSpeed4 + 3, nullptr,
     [](ProgramTest& t) {
         EXPECT_EQ(t.machine().options().cpuSpeed, 8);

         EXPECT_TRUE(t.checked(kSpeed4 + 3));
         EXPECT_FALSE(t.checked(kSpeed4));
     }},
    {"SpeedAlreadyChecked", kSpeed4, nullptr,
     [](ProgramTest& t) {
         EXPECT_EQ(t.machine().options().cpuSpeed, 4);
         // nothing happened
     }},
    {"NoWait", kSpeedNoWait, nullptr,
     [](ProgramTest& t) {
         EXPECT_EQ(t.machine().options().cpuSpeed, 0);
         EXPECT_TRUE(t.checked(kSpeedNoWait));
     }},
    {"ClockDisplay", kClockDisplay, nullptr,
     [](ProgramTest& t) {
         EXPECT_FALSE(t.program->settings().dispClock);
         EXPECT_FALSE(t.checked(kClockDisplay));
     }},
    {"FrameDisplay", kFrameDisplay, nullptr,
     [](ProgramTest& t) {
         EXPECT_FALSE(t.program->settings().dispFrame);
         EXPECT_FALSE(t.checked(kFrameDisplay));
     }},
    {"DataOutput", kDataOutput, nullptr,
     [](ProgramTest& t) {
         for (const char* name :
              {"Z80REG.000", "Z80CRAM.000", "Z80GRAM.000", "Z80RAM.000", "Z80PCG.000"})
             EXPECT_TRUE(fs::exists(t.dir.file(name))) << name;
     }},
    {"TraceOn", kTraceOutput, nullptr,
     [](ProgramTest& t) {
         EXPECT_TRUE(t.checked(kTraceOutput));
         t.frames(1);
         EXPECT_GT(fs::file_size(t.dir.file("Z80TRACE.000")), 0u);
     }},
    {"TraceOff", kTraceOutput,
     [](ProgramTest& t) { t.program->commands().handleCommand(kTraceOutput); },
     [](ProgramTest& t) {
         EXPECT_FALSE(t.checked(kTraceOutput));
         EXPECT_FALSE(t.machine().debug().tracing());
     }},
    {"Printer", kPrinterOutput, nullptr,
     [](ProgramTest& t) {
         EXPECT_TRUE(t.checked(kPrinterOutput));
         EXPECT_TRUE(fs::exists(t.dir.file("PRINTER.000")));
     }},
    {"WindowScale3", kWindowScale1 + 2, nullptr,
     [](ProgramTest& t) {
         // The setting keeps the scale asked for; the check mark shows the
         // one in force, and a scale the screen has no room for is greyed.
         EXPECT_EQ(t.program->settings().windowScale, 3);
         const int effective = t.program->windowControl().effectiveWindowScale();
         EXPECT_TRUE(t.checked(kWindowScale1 + effective - 1));
         EXPECT_EQ(t.menus().action(kWindowScale1 + 2)->isEnabled(), effective == 3);
         EXPECT_EQ(t.menus()
                       .action(kWindowScale1 + 2)
                       ->toolTip()
                       .contains(QStringLiteral("収まりません")),
                   effective != 3);
         EXPECT_EQ(t.program->picture().windowScale(), effective);
     }},
    {"Joystick1OnPort2ClearsPort1", kJoy2Joystick1,
     [](ProgramTest& t) { t.program->commands().handleCommand(kJoy1Joystick1); },
     [](ProgramTest& t) {
         EXPECT_EQ(t.program->settings().joyKey1, 0);
         EXPECT_EQ(t.program->settings().joyKey2, 1);
         EXPECT_FALSE(t.checked(kJoy1Joystick1));
         EXPECT_TRUE(t.checked(kJoy2Joystick1));
     }},
    {"MouseOnPort2", kJoy2Mouse, nullptr,
     [](ProgramTest& t) {
         EXPECT_EQ(t.program->settings().joyKey2, 4);
         EXPECT_EQ(t.core().joysticks.mouseMode, 4);
         EXPECT_EQ(t.program->commands().lastMouseItem(), kJoy2Mouse);
         EXPECT_TRUE(t.checked(kJoy2Mouse));
     }},
    {"MouseJoystickReplacesMouse", kJoy1MouseJoystick,
     [](ProgramTest& t) { t.program->commands().handleCommand(kJoy2Mouse); },
     [](ProgramTest& t) {
         EXPECT_EQ(t.program->settings().joyKey1, 3);
         EXPECT_EQ(t.program->settings().joyKey2, 0);
         EXPECT_EQ(t.core().joysticks.mouseMode, 3);
         EXPECT_FALSE(t.checked(kJoy2Mouse));
     }},
    {"EmptyHistoryEntry", kHistoryFirst + 19, nullptr,
     [](ProgramTest& t) {
         EXPECT_EQ(t.machine().drive(1).format, DiskFormat::None);
         EXPECT_TRUE(t.ui.errors.empty());
     }},
    {"SaveAndExit", kSaveAndExit, nullptr,
     [](ProgramTest& t) {
         EXPECT_EQ(fs::file_size(t.dir.file("autosave.sm7")), kSnapshotFileSize);
         EXPECT_TRUE(t.program->settings().saveExit);
         EXPECT_TRUE(t.program->windowControl().closing());
     }},
    {"Exit", kExit, nullptr,
     [](ProgramTest& t) {
         EXPECT_TRUE(t.program->windowControl().closing());
         EXPECT_FALSE(t.program->settings().saveExit);
     }},
    {"Unknown", 40999, nullptr,
     [](ProgramTest& t) { EXPECT_FALSE(t.program->windowControl().closing()); }},
};

INSTANTIATE_TEST_SUITE_P(Commands, CommandTableTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, PausedCommandsRunWithTheEmulationStopped) {
    ASSERT_TRUE(start());
    for (int id : {kSaveState, kLoadState, kScreenshot, kScreenshotRealSize}) {
        dialogs.runStates.clear();
        program->commands().handleCommand(id); // the scripted dialog cancels
        EXPECT_EQ(dialogs.runStates, std::vector<uint8_t>{RunControl::kPaused}) << id;
        EXPECT_EQ(program->runState(), RunControl::kRunning);
    }
    for (int id : {kReset, kSettings, kFullScreen, kDriveAOpen, kHistoryFirst, kMemoryDump,
                   kDisassembly, kAbout, kScreenshot})
        EXPECT_TRUE(CommandRouter::commandPauses(id)) << id;
    for (int id : {kNmiReset, kSaveAndExit, kExit, kFrameRate1, kSpeed4, kJoy2Mouse, kPaste,
                   kDataOutput, kTraceOutput, kPrinterOutput, kDriveAEject})
        EXPECT_FALSE(CommandRouter::commandPauses(id)) << id;
}

TEST_F(ProgramTest, DialogCommandsAreModalWithTheEmulationPaused) {
    ASSERT_TRUE(start());
    for (int id : {kSettings, kMemoryDump, kDisassembly, kAbout, kKeyHelp}) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            EXPECT_EQ(program->runState(), RunControl::kPaused);
            EXPECT_FALSE(soundOn());
            // A title tick is held back while a dialog is open.
            seen = true;
            static_cast<QDialog*>(modal)->reject();
        });
        program->commands().handleCommand(id);
        EXPECT_TRUE(seen) << id;
        // The window becomes active again once the dialog has gone.
        EXPECT_TRUE(eventually([&] { return program->runState() == RunControl::kRunning; }));
        EXPECT_TRUE(soundOn());
    }
}

TEST_F(ProgramTest, SettingsSheetOkWritesTheFileAndCancelDoesNot) {
    ASSERT_TRUE(start());
    const std::string ini = dir.file("Kivrel.ini");
    auto written = [&] {
        const std::vector<uint8_t> bytes = fileBytes(ini);
        return parseSettings(std::string(bytes.begin(), bytes.end()));
    };
    for (const bool ok : {false, true}) {
        QTimer::singleShot(0, [ok] {
            auto* sheet = static_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            sheet->findChild<QCheckBox*>(QStringLiteral("control1051"))->click();
            ok ? sheet->accept() : sheet->reject();
        });
        program->commands().handleCommand(kSettings);
        EXPECT_EQ(written().romaKana, ok) << ok;
        // The rest of the file is what the exit writes (options and window).
        EXPECT_EQ(written().windowScale, 1);
    }
    EXPECT_TRUE(ui.errors.empty());

    // A file that cannot be written is told as at the exit.
    fs::remove(ini);
    fs::create_directory(ini);
    QTimer::singleShot(0,
                       [] { static_cast<QDialog*>(QApplication::activeModalWidget())->accept(); });
    program->commands().handleCommand(kSettings);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].rfind(kSettingsNotSavedMessage, 0), 0u);
    fs::remove(ini);
}

// ---------------------------------------------------------------- screenshots and snapshots

TEST_F(ProgramTest, ScreenshotsAsBitmapOrPngAtDisplayAndRealSize) {
    ASSERT_TRUE(start());
    frames(3);
    dialogs.script.choose(dir.file("full.bmp"));
    program->commands().handleCommand(kScreenshot);
    dialogs.script.choose(dir.file("half.BMP"));
    program->commands().handleCommand(kScreenshotRealSize);
    dialogs.script.choose(dir.file("picture.Png"));
    program->commands().handleCommand(kScreenshot);
    EXPECT_TRUE(ui.errors.empty());

    ASSERT_EQ(dialogs.script.requests.size(), 3u);
    const FileDialogRequest& request = dialogs.script.requests[0].dialog;
    EXPECT_EQ(request.title, "Bitmap画像のキャプチャー");
    EXPECT_EQ(dialogs.script.requests[1].dialog.title, "Bitmap画像のキャプチャー(実サイズ)");
    EXPECT_EQ(request.defaultExtension, "bmp");
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].description, "Bitmap (*.bmp)");
    EXPECT_EQ(request.filters[1].description, "PNG (*.png)");
    EXPECT_TRUE(dialogs.script.requests[0].save);
    EXPECT_EQ(program->settings().bitmapDir, dir.path());

    // A 32-bit window surface gives 24-bit files; the border is included.
    auto le32 = [](const std::vector<uint8_t>& b, size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24;
    };
    const auto full = fileBytes(dir.file("full.bmp"));
    ASSERT_GE(full.size(), 54u);
    EXPECT_EQ(le32(full, 18), 680);
    EXPECT_EQ(le32(full, 22), 440);
    EXPECT_EQ(full[28], 24);
    const auto half = fileBytes(dir.file("half.BMP"));
    ASSERT_GE(half.size(), 54u);
    EXPECT_EQ(le32(half, 18), 340);
    EXPECT_EQ(le32(half, 22), 220);
    const auto png = fileBytes(dir.file("picture.Png"));
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
}

TEST_F(ProgramTest, QuickScreenshotsAreTheMachinesDotsAsPngWithoutADialog) {
    ASSERT_TRUE(start());
    frames(3);
    // Shift+F9 when it comes up; twice in one second gives two files.
    tap(Qt::Key_F9, kX11F9, Qt::ShiftModifier);
    program->commands().handleCommand(kQuickScreenshot);
    EXPECT_TRUE(dialogs.script.requests.empty());
    EXPECT_TRUE(ui.errors.empty());
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir.file("pictures")))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files[0].filename().string().rfind("Kivrel-", 0), 0u);
    EXPECT_EQ(files[0].extension(), ".png");
    // 640 x 200: the typewriter's 80 columns, every dot once, no border.
    const QImage image(QString::fromStdString(files[0].string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 200));
    const PictureView dots = machine().picture();
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 640; x += 3) {
            const HostColour c = (*dots.colours)[dots.dots[y * dots.pitch + x]];
            ASSERT_EQ(image.pixel(x, y), qRgb(c.red, c.green, c.blue)) << x << "," << y;
        }
    EXPECT_TRUE(program->picture().message().startsWith(QStringLiteral("画面を保存しました")));
    // A folder that cannot be made (a file stands at its name): the
    // message naming the file, nothing written.
    fs::remove_all(dir.file("pictures"));
    writeBytes(dir.file("pictures"), {1});
    EXPECT_TRUE(program->commands().quickScreenshot().empty());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_NE(ui.errors[0].find(dir.file("pictures")), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(dir.file("pictures")));
}

TEST_F(ProgramTest, TenStateSlotsWithQuickSaveAndLoadOnTheChosenOne) {
    ASSERT_TRUE(start());
    const auto shown = [this] { return program->picture().message().toStdString(); };
    CommandRouter& commands = program->commands();
    // Every slot empty: its load item greyed, a quick load says so.
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_FALSE(menus().action(kSlotLoadFirst + slot)->isEnabled()) << slot;
    tap(Qt::Key_F12, kX11F12, Qt::ShiftModifier);
    EXPECT_EQ(shown(), "スロット1は空です");
    EXPECT_TRUE(ui.errors.empty());

    // Shift+F10 into slot 1, a file beside the automatic snapshot.
    tap(Qt::Key_A, kX11A);
    frames(3);
    ASSERT_EQ(typedAt(0), 'A');
    tap(Qt::Key_F10, kX11F10, Qt::ShiftModifier);
    EXPECT_FALSE(display().fullScreen);
    EXPECT_EQ(shown(), "スロット1に保存しました");
    EXPECT_EQ(commands.slotPath(0), dir.file("slot1.sm7"));
    EXPECT_EQ(fs::file_size(commands.slotPath(0)), kSnapshotFileSize);
    EXPECT_TRUE(menus().action(kSlotLoadFirst)->isEnabled());

    // Slot 10 from its menu item becomes the quick one.
    tap(Qt::Key_B, 56);
    frames(3);
    ASSERT_EQ(typedAt(1), 'B');
    menus().action(kSlotSaveLast)->trigger();
    EXPECT_EQ(program->settings().stateSlot, 9);
    EXPECT_TRUE(fs::exists(dir.file("slot10.sm7")));
    EXPECT_TRUE(menus()
                    .action(kQuickSave)
                    ->text()
                    .startsWith(QStringLiteral("クイックセーブ(スロット10)")));

    // Slot 1 again from its load item: the B is gone; slot 10 brings it back,
    // and Shift+F12 loads slot 10 now.
    menus().action(kSlotLoadFirst)->trigger();
    EXPECT_EQ(shown(), "スロット1から復帰しました");
    EXPECT_EQ(program->settings().stateSlot, 0);
    EXPECT_EQ(typedAt(0), 'A');
    EXPECT_EQ(typedAt(1), 0);
    program->commands().handleCommand(kSlotLoadLast);
    EXPECT_EQ(typedAt(1), 'B');
    tap(Qt::Key_F12, kX11F12, Qt::ShiftModifier);
    EXPECT_EQ(typedAt(1), 'B');
    EXPECT_EQ(program->settings().joyKey2, 0); // not F12's mouse
    // Shift let go before F12: the release still belongs to the load.
    key(QEvent::KeyPress, Qt::Key_F12, kX11F12, Qt::ShiftModifier);
    key(QEvent::KeyRelease, Qt::Key_F12, kX11F12, Qt::NoModifier);
    EXPECT_EQ(program->settings().joyKey2, 0);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(program->runState(), RunControl::kRunning);
}

TEST_F(ProgramTest, UndoLoadPutsBackTheMachineBeforeTheLoadAndThenTheLoadedOne) {
    ASSERT_TRUE(start());
    frames(3);
    tap(Qt::Key_A, kX11A);
    frames(2);
    ASSERT_TRUE(program->commands().saveSlot(0));
    tap(Qt::Key_B, kX11B);
    frames(2);
    ASSERT_EQ(typedAt(1), 'B');
    program->commands().menusOpening();
    EXPECT_FALSE(menus().action(kUndoLoad)->isEnabled()); // nothing loaded yet

    ASSERT_TRUE(program->commands().loadSlot(0));
    EXPECT_NE(typedAt(1), 'B');
    program->commands().menusOpening();
    EXPECT_TRUE(menus().action(kUndoLoad)->isEnabled());
    program->commands().handleCommand(kUndoLoad);
    EXPECT_EQ(typedAt(1), 'B');
    EXPECT_EQ(program->picture().message(), QStringLiteral("復帰する前の状態に戻しました"));
    // Again: the loaded state comes back, and the machine still runs on.
    program->commands().handleCommand(kUndoLoad);
    EXPECT_NE(typedAt(1), 'B');
    EXPECT_EQ(typedAt(0), 'A');
    tap(Qt::Key_B, kX11B);
    frames(2);
    EXPECT_EQ(typedAt(1), 'B');
    EXPECT_TRUE(ui.errors.empty());
}

TEST_F(ProgramTest, SavesThatCannotBeWrittenShowTheMessageAndKeepTheOldFile) {
    ASSERT_TRUE(start());
    // A folder nobody can write into, not even the super-user.
    dialogs.script.choose("/proc/kivrel.bmp");
    program->commands().handleCommand(kScreenshot);
    dialogs.script.choose("/proc/kivrel.sm7");
    program->commands().handleCommand(kSaveState);
    EXPECT_EQ(ui.errors,
              (std::vector<std::string>{"ファイルに保存できません。", "ファイルが開けません。"}));
    EXPECT_EQ(program->runState(), RunControl::kRunning);

    if (::geteuid() == 0) return; // the super-user writes into read-only folders
    ui.errors.clear();
    const std::string locked = dir.file("locked");
    fs::create_directory(locked);
    writeBytes(locked + "/old.bmp", {1, 2, 3});
    writeBytes(locked + "/old.sm7", {4, 5, 6});
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    dialogs.script.choose(locked + "/old.bmp");
    program->commands().handleCommand(kScreenshot);
    dialogs.script.choose(locked + "/old.sm7");
    program->commands().handleCommand(kSaveState);
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(ui.errors.size(), 2u);
    EXPECT_EQ(fileBytes(locked + "/old.bmp"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(fileBytes(locked + "/old.sm7"), (std::vector<uint8_t>{4, 5, 6}));
}

TEST_F(ProgramTest, SaveAndExitIsRestoredAtTheNextStartOnce) {
    ASSERT_TRUE(start());
    tap(Qt::Key_A, kX11A);
    frames(3);
    ASSERT_EQ(typedAt(0), 'A');
    program->commands().handleCommand(kSaveAndExit);
    ASSERT_TRUE(program->windowControl().closing());
    program->shutdown();

    ASSERT_TRUE(start());
    EXPECT_EQ(typedAt(0), 'A');
    EXPECT_FALSE(program->settings().saveExit); // written false unless saved again
    program->shutdown();
    ASSERT_TRUE(start());
    EXPECT_EQ(typedAt(0), 0);
}

// ---------------------------------------------------------------- full screen

TEST_F(ProgramTest, FullScreenSwitchesTheSurfaceAndBack) {
    ASSERT_TRUE(start());
    frames(3);
    program->commands().handleCommand(kFullScreen);
    EXPECT_TRUE(display().fullScreen);
    EXPECT_TRUE(checked(kFullScreen));
    EXPECT_EQ(display().surfaceWidth, 640);
    EXPECT_EQ(display().surfaceHeight, 480);
    // Full screen keeps its 256-colour surface, shown through the palette.
    EXPECT_TRUE(display().pixelFormat().indexed());
    EXPECT_EQ(program->picture().image().format(), QImage::Format_Indexed8);
    EXPECT_EQ(program->runState(), RunControl::kRunning);
    frames(2);
    const QImage shown = program->picture().image();
    EXPECT_EQ(shown.size(), QSize(640, 480));
    // The title's first character, light on black at the picture's top left.
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            lit += qGray(shown.pixel(display().marginX + x, display().marginY + y)) > 128;
    EXPECT_GT(lit, 8);

    program->commands().handleCommand(kFullScreen);
    EXPECT_FALSE(display().fullScreen);
    EXPECT_FALSE(checked(kFullScreen));
    EXPECT_EQ(display().surfaceWidth, 680);
    EXPECT_EQ(program->picture().image().format(), QImage::Format_RGB32);
}

// ---------------------------------------------------------------- pause rule

TEST_F(ProgramTest, MenusDialogsAndDeactivationPauseTheEmulation) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&program->window()));
    // A menu: paused while open, resumed when it closes.
    QMenu* menu = menus().shortPopup();
    menu->popup(QPoint(10, 10));
    EXPECT_EQ(program->runState(), RunControl::kPaused);
    EXPECT_FALSE(soundOn());
    EXPECT_FALSE(program->keyboard().acquired());
    menu->close();
    EXPECT_TRUE(eventually([&] { return program->runState() == RunControl::kRunning; }));
    EXPECT_TRUE(soundOn());
    EXPECT_TRUE(program->keyboard().acquired());

    // Another window active: paused; keys typed meanwhile never reach the
    // machine. (The offscreen platform hands the activation to pop-ups and
    // keeps it there; it is given back first, as a window system does.)
    program->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&program->window()));
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(program->runState(), RunControl::kPaused);
    program->commands().keyPressed(Qt::Key_A, Qt::NoModifier, 0x1E);
    program->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&program->window()));
    EXPECT_EQ(program->runState(), RunControl::kRunning);
    frames(3);
    EXPECT_EQ(typedAt(0), 0);

    // Pauses nest: a dialog over a paused (minimised) emulation.
    program->windowControl().windowMinimised(true);
    program->windowControl().modalStarted();
    program->windowControl().windowMinimised(false);
    EXPECT_EQ(program->runState(), RunControl::kPaused);
    program->windowControl().modalEnded();
    EXPECT_EQ(program->runState(), RunControl::kRunning);
}

TEST_F(ProgramTest, ThePauseLastsUntilTheUserEndsItWithItsMessageOverThePicture) {
    constexpr uint32_t kX11Pause = 127;
    ASSERT_TRUE(start());
    frames(3);
    const auto shown = [this] { return program->picture().message().toStdString(); };
    // The Pause key on its press.
    key(QEvent::KeyPress, Qt::Key_Pause, kX11Pause);
    EXPECT_EQ(program->runState(), RunControl::kPaused);
    EXPECT_TRUE(checked(kPause));
    EXPECT_FALSE(soundOn());
    EXPECT_EQ(shown(), "一時停止");
    key(QEvent::KeyRelease, Qt::Key_Pause, kX11Pause);
    // Keys typed meanwhile never reach the machine.
    tap(Qt::Key_A, kX11A);
    frames(2);
    EXPECT_EQ(typedAt(0), 0);

    // Other reasons coming and going leave it paused: a window given up and
    // taken back, a dialog.
    program->windowControl().windowActivated(false);
    program->windowControl().windowActivated(true);
    EXPECT_EQ(program->runState(), RunControl::kPaused);
    const std::string state = dir.file("paused.sm7");
    dialogs.script.choose(state);
    program->commands().handleCommand(kSaveState);
    EXPECT_EQ(program->runState(), RunControl::kPaused);
    // The save's message over the pause's, which comes back when its time is up.
    EXPECT_EQ(shown(), "状態を保存しました");
    program->picture().clearMessage();
    EXPECT_EQ(shown(), "一時停止");
    dialogs.script.choose(state);
    program->commands().handleCommand(kLoadState);
    EXPECT_EQ(shown(), "状態を復帰しました");
    EXPECT_EQ(program->runState(), RunControl::kPaused);

    // The menu item ends it; the machine takes keys again.
    menus().action(kPause)->trigger();
    EXPECT_EQ(program->runState(), RunControl::kRunning);
    EXPECT_FALSE(checked(kPause));
    EXPECT_TRUE(soundOn());
    program->picture().clearMessage();
    EXPECT_EQ(shown(), "");
    tap(Qt::Key_A, kX11A);
    frames(2);
    EXPECT_EQ(typedAt(0), 'A');
}

TEST_F(ProgramTest, FastForwardLastsWhileItsKeyIsHeld) {
    constexpr uint32_t kX11F6 = 72;
    ASSERT_TRUE(start());
    const auto shown = [this] { return program->picture().message().toStdString(); };
    MachineController& controller = program->controller();
    key(QEvent::KeyPress, Qt::Key_F6, kX11F6);
    EXPECT_TRUE(controller.fastForward());
    EXPECT_EQ(shown(), "早送り");
    EXPECT_EQ(machine().options().cpuSpeed, 4); // the machine's own speed is kept
    // Shift let go first: the release of F6 still ends it.
    key(QEvent::KeyRelease, Qt::Key_F6, kX11F6, Qt::ShiftModifier);
    EXPECT_FALSE(controller.fastForward());
    EXPECT_EQ(shown(), "");

    // A pause ends it (the key's release may go to a menu or a dialog),
    // and while paused the key does nothing.
    key(QEvent::KeyPress, Qt::Key_F6, kX11F6);
    controller.pause(PauseReason::Inactive);
    EXPECT_FALSE(controller.fastForward());
    controller.resume(PauseReason::Inactive);
    key(QEvent::KeyRelease, Qt::Key_F6, kX11F6);
    program->commands().togglePause();
    key(QEvent::KeyPress, Qt::Key_F6, kX11F6);
    EXPECT_FALSE(controller.fastForward());
    EXPECT_EQ(shown(), "一時停止");
    key(QEvent::KeyRelease, Qt::Key_F6, kX11F6);
    // The machine never sees the key.
    program->commands().togglePause();
    frames(2);
    EXPECT_EQ(typedAt(0), 0);
}

TEST_F(ProgramTest, AMoveHoldsTheEmulationUntilTheWindowStandsStill) {
    ASSERT_TRUE(start());
    program->windowControl().windowMoved(100, 80, true);
    EXPECT_EQ(program->runState(), RunControl::kPaused);
    EXPECT_EQ(program->settings().winPosX, 100);
    EXPECT_TRUE(eventually([&] { return program->runState() == RunControl::kRunning; }));
    // A move of the program's own (placing the window) holds nothing.
    program->windowControl().windowMoved(120, 90, false);
    EXPECT_EQ(program->runState(), RunControl::kRunning);
    EXPECT_EQ(program->settings().winPosY, 90);
}

TEST_F(ProgramTest, ClosingTheWindowDuringADialogEndsTheProgramInOrder) {
    ASSERT_TRUE(start());
    program->commands().handleCommand(kClockDisplay);
    QTimer::singleShot(0, [&] {
        ASSERT_NE(QApplication::activeModalWidget(), nullptr);
        program->windowControl().requestClose(); // as SIGTERM does
    });
    program->commands().handleCommand(kAbout); // the dialog's loop ends with the program's
    EXPECT_TRUE(program->windowControl().closing());
    program->shutdown();
    std::string text;
    for (uint8_t c : fileBytes(dir.file("Kivrel.ini")))
        text += static_cast<char>(c);
    EXPECT_FALSE(parseSettings(text).dispClock);
}

TEST_F(ProgramTest, RightClicksOpenTheShortOrTheDriveMenu) {
    ASSERT_TRUE(start());
    const DisplaySurface& d = display();
    // Small indicators in a row below the picture: drive B is the second.
    const QPoint driveB(d.marginX + 4 + 32 + 3, d.marginY + d.pictureHeight() + 5 + 3);
    const QPoint global = program->picture().mapToGlobal(QPoint(0, 0));
    program->windowControl().contextMenu(driveB, global, false);
    EXPECT_EQ(program->windowControl().lastPopup(), menus().driveMenu(1));
    program->windowControl().lastPopup()->close();
    program->windowControl().contextMenu(QPoint(100, 100), global, false);
    EXPECT_EQ(program->windowControl().lastPopup(), menus().shortPopup());
    program->windowControl().lastPopup()->close();
    // From the keyboard: the short menu even over an indicator.
    program->windowControl().contextMenu(driveB, global, true);
    EXPECT_EQ(program->windowControl().lastPopup(), menus().shortPopup());
    program->windowControl().lastPopup()->close();

    // A left click on the KANA indicator toggles the kana lock.
    const QPoint kana(d.marginX + 4 + 3 * 32 + 3, d.marginY + d.pictureHeight() + 5 + 3);
    program->commands().pictureClicked(kana);
    EXPECT_TRUE(program->settings().kanaLock);
    EXPECT_EQ(display().indicatorStates[3], 1);
}

// ---------------------------------------------------------------- keys

TEST_F(ProgramTest, AKeyIsSeenByTheMachineAtTheNextFrame) {
    ASSERT_TRUE(start());
    frames(3);
    key(QEvent::KeyPress, Qt::Key_A, kX11A);
    EXPECT_EQ(program->keyboard().pending(), 1u);
    frames(1);
    EXPECT_EQ(program->keyboard().pending(), 0u);
    EXPECT_EQ(typedAt(0), 'A');
    // Auto-repeats are the machine's own business.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, kX11A, 0, 0, QString(), true);
    QApplication::sendEvent(&program->picture(), &repeat);
    EXPECT_EQ(program->keyboard().pending(), 0u);
    key(QEvent::KeyRelease, Qt::Key_A, kX11A);
}

TEST_F(ProgramTest, FunctionKeysOfTheWindow) {
    ASSERT_TRUE(start());
    // F7 returns to the previous speed, and back again.
    program->commands().handleCommand(kSpeed4 + 3);
    tap(Qt::Key_F7, kX11F7);
    EXPECT_EQ(machine().options().cpuSpeed, 4);
    EXPECT_TRUE(checked(kSpeed4));
    EXPECT_EQ(program->picture().message(), QStringLiteral("CPU速度: 4MHz"));
    tap(Qt::Key_F7, kX11F7);
    EXPECT_EQ(machine().options().cpuSpeed, 8);

    // F8 resets the machine.
    frames(3);
    tap(Qt::Key_F8, kX11F8);
    EXPECT_EQ(core().portRead(0x1C), 0x80);

    // F9 saves a screenshot through the dialog.
    tap(Qt::Key_F9, kX11F9);
    ASSERT_EQ(dialogs.script.requests.size(), 1u);
    EXPECT_EQ(dialogs.script.requests[0].dialog.title, "Bitmap画像のキャプチャー");

    // F10 switches full screen on its press, and back.
    key(QEvent::KeyPress, Qt::Key_F10, kX11F10);
    EXPECT_TRUE(display().fullScreen);
    key(QEvent::KeyRelease, Qt::Key_F10, kX11F10);
    EXPECT_TRUE(display().fullScreen);
    tap(Qt::Key_F10, kX11F10);
    EXPECT_FALSE(display().fullScreen);

    // F12 with no mouse item chosen before: the mouse on port 2, and back.
    tap(Qt::Key_F12, kX11F12);
    EXPECT_EQ(program->settings().joyKey2, 4);
    EXPECT_EQ(core().joysticks.mouseMode, 4);
    tap(Qt::Key_F12, kX11F12);
    EXPECT_EQ(program->settings().joyKey2, 0);
    EXPECT_EQ(core().joysticks.mouseMode, 0);

    // Alt+Shift+1 is drive B's first history entry: empty, so nothing
    // happens, and no menu opens.
    tap(Qt::Key_Exclam, kX11Digit1, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(program->runState(), RunControl::kRunning);
}

TEST_F(ProgramTest, KeyHelpListsTheKeysOfTheActionsAndTheRouter) {
    ASSERT_TRUE(start());
    EXPECT_EQ(menus().action(kKeyHelp)->text(), QStringLiteral("キー操作一覧(&K)..."));
    std::map<QString, QString> rows;
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        ASSERT_NE(window, nullptr);
        auto* table = window->findChild<QTableWidget*>(QStringLiteral("keys"));
        ASSERT_NE(table, nullptr);
        for (int row = 0; row < table->rowCount(); ++row)
            rows[table->item(row, 0)->text()] = table->item(row, 1)->text();
        if (const char* pictures = std::getenv("KIVREL_DIALOG_PICTURES"))
            window->grab().save(QString::fromUtf8(pictures) + QStringLiteral("/key_help.png"));
        static_cast<QDialog*>(window)->reject();
    });
    program->commands().handleCommand(kKeyHelp);
    EXPECT_EQ(rows[QStringLiteral("F8")], QStringLiteral("システム > リセット"));
    EXPECT_EQ(rows[QStringLiteral("Shift+F10")],
              QStringLiteral("システム > クイックセーブ(スロット1)"));
    EXPECT_EQ(rows[QStringLiteral("Shift+F6")], QStringLiteral("押している間、巻き戻し"));
    EXPECT_TRUE(rows.count(QStringLiteral("F11 / Menu")));
    EXPECT_TRUE(rows.count(QStringLiteral("F7")));
    EXPECT_FALSE(rows.count(QStringLiteral("Alt+3"))); // history keys as one row per drive
}

TEST_F(ProgramTest, TheUsersKeysReplaceTheProgramsOwnFromTheFileAndTheSheet) {
    constexpr uint32_t kX11Pause = 127, kX11P = 33, kX11S = 39, kX11F11 = 95;
    std::ofstream(dir.file("Kivrel.ini"))
        << "[Kivrel]\nDispSplash=false\nWindowScale=1\n"
           "Key_pause=Ctrl+P\nKey_fullscreen=None\nKey_openmenus=Ctrl+M\nKey_reset=F7\n";
    ASSERT_TRUE(start());
    frames(3);
    // The menus show the keys in force; a key the program keeps (F7) is
    // no command's, and the command keeps its own.
    EXPECT_TRUE(menus().action(kPause)->text().endsWith(QStringLiteral("\tCtrl+P")));
    EXPECT_EQ(menus().keySequence(kFullScreen), QKeySequence());
    EXPECT_EQ(menus().keySequence(kReset), QKeySequence(Qt::Key_F8));
    // The old keys do nothing, the new ones act.
    tap(Qt::Key_Pause, kX11Pause);
    tap(Qt::Key_F10, kX11F10);
    EXPECT_EQ(program->runState(), RunControl::kRunning);
    EXPECT_FALSE(display().fullScreen);
    key(QEvent::KeyPress, Qt::Key_P, kX11P, Qt::ControlModifier);
    EXPECT_EQ(program->runState(), RunControl::kPaused);
    key(QEvent::KeyRelease, Qt::Key_P, kX11P, Qt::ControlModifier);
    program->commands().handleCommand(kPause);
    // The menu key moved: F11 reaches the machine like any key, Ctrl+M opens
    // the menus and never does.
    tap(Qt::Key_F11, kX11F11);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    tap(Qt::Key_M, 58, Qt::ControlModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->close();
    program->window().menuBar()->setActiveAction(nullptr);
    EXPECT_TRUE(eventually([&] { return program->runState() == RunControl::kRunning; }));

    // The sheet's key page: a new key for quick save, in force after OK and
    // in the settings file at once.
    QTimer::singleShot(0, [] {
        auto* sheet = static_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        auto* edit = sheet->findChild<QKeySequenceEdit*>(QStringLiteral("key_quicksave"));
        ASSERT_NE(edit, nullptr);
        edit->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_S));
        Q_EMIT edit->editingFinished();
        sheet->accept();
    });
    program->commands().handleCommand(kSettings);
    EXPECT_EQ(menus().keySequence(kQuickSave), QKeySequence(Qt::CTRL | Qt::Key_S));
    const std::vector<uint8_t> bytes = fileBytes(dir.file("Kivrel.ini"));
    EXPECT_EQ(parseSettings(std::string(bytes.begin(), bytes.end())).hostKeys["quicksave"],
              "Ctrl+S");
    tap(Qt::Key_S, kX11S, Qt::ControlModifier);
    EXPECT_EQ(program->picture().message(), QStringLiteral("スロット1に保存しました"));
}

TEST_F(ProgramTest, MenuKeyAndF11OpenTheMenusWithoutTheMachineSeeingThem) {
    ASSERT_TRUE(start());
    frames(3);
    const std::pair<int, uint32_t> keys[] = {{Qt::Key_Menu, 135}, {Qt::Key_F11, 95}};
    for (const auto& [qtKey, x11] : keys) {
        key(QEvent::KeyPress, qtKey, x11);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << qtKey; // opens on release
        key(QEvent::KeyRelease, qtKey, x11);
        EXPECT_EQ(program->keyboard().pending(), 0u) << qtKey;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << qtKey;
        EXPECT_EQ(menu->title(), QStringLiteral("システム(&S)"));
        EXPECT_EQ(program->runState(), RunControl::kPaused);
        menu->close();
        program->window().menuBar()->setActiveAction(nullptr);
        EXPECT_TRUE(eventually([&] { return program->runState() == RunControl::kRunning; }));
    }
    // In full screen, with the user's pause on, F11 opens the full pop-up.
    program->commands().handleCommand(kFullScreen);
    program->commands().handleCommand(kPause);
    tap(Qt::Key_F11, 95);
    EXPECT_EQ(QApplication::activePopupWidget(), menus().fullPopup());
    menus().fullPopup()->close();
    EXPECT_EQ(program->keyboard().pending(), 0u);
}

TEST_F(ProgramTest, LockKeysToggleTheEmulatedLocks) {
    ASSERT_TRUE(start());
    EXPECT_FALSE(program->settings().capsLock);
    tap(Qt::Key_CapsLock, 66);
    EXPECT_TRUE(program->settings().capsLock);
    EXPECT_EQ(display().indicatorStates[2], 1);
    tap(Qt::Key_ScrollLock, 78);
    EXPECT_TRUE(program->settings().kanaLock);
    tap(Qt::Key_Hiragana_Katakana, 101);
    EXPECT_FALSE(program->settings().kanaLock);
    const bool numLock = machine().numLock();
    tap(Qt::Key_NumLock, 77);
    EXPECT_NE(machine().numLock(), numLock);
}

// ---------------------------------------------------------------- single instance

TEST(SingleInstanceTest, ASecondStartHandsItsFilesToTheFirstAndEnds) {
    const QString name = QStringLiteral("KivrelTest-%1").arg(QCoreApplication::applicationPid());
    std::vector<std::vector<std::string>> forwarded;
    {
        SingleInstance first(name);
        first.anotherStart = [&forwarded](const std::vector<std::string>& files) {
            forwarded.push_back(files);
        };
        ASSERT_TRUE(first.acquire());
        // The second start runs in another process in real life; here the
        // first copy's answer needs the event loop, so it is asked from a
        // thread-free probe: connect, send, and let the loop deliver.
        SingleInstance second(name);
        EXPECT_FALSE(second.acquire());
        EXPECT_TRUE(eventually([&] { return forwarded.size() == 1; }));
        // A file name may hold any byte but NUL: blanks, a newline, UTF-8.
        const std::vector<std::string> files{"/home/u/ゲーム disk\n%41.d88", "/tmp/two\nlines.sm7"};
        SingleInstance third(name);
        EXPECT_FALSE(third.acquire(files));
        EXPECT_TRUE(eventually([&] { return forwarded.size() == 2; }));
        ASSERT_EQ(forwarded.size(), 2u);
        EXPECT_TRUE(forwarded[0].empty());
        EXPECT_EQ(forwarded[1], files);
    }
    // The first copy has gone: a new start is the first again.
    SingleInstance again(name);
    EXPECT_TRUE(again.acquire());
}

TEST(SingleInstanceTest, BytesThatAreNoRequestAreIgnored) {
    std::vector<std::string> files{"left over"};
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"another program's line", "hello\n"},
        {"an unknown line after the request", "forward\nrun /bin/sh\n"},
        {"an empty path", "forward\nopen \n"},
        {"a NUL in a path", "forward\nopen /a%00b\n"},
        {"more files than a start names", "forward\n" + QByteArray("open /a\n").repeated(9)},
        {"too long", "forward\nopen /" + QByteArray(20000, 'a') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(SingleInstance::decodeRequest(c.bytes, files));
        EXPECT_TRUE(files.empty());
    }
    EXPECT_TRUE(SingleInstance::decodeRequest("forward\n", files));
    EXPECT_TRUE(SingleInstance::decodeRequest(SingleInstance::encodeRequest({"/a b"}), files));
    EXPECT_EQ(files, std::vector<std::string>{"/a b"});
}

} // namespace
} // namespace kivrel::app

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
