// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's devices on the offscreen platform: the drive menus
// with their file dialog, history and drops (bad files included), the
// joysticks through SDL's virtual controllers plugged in and out during a
// run, the mouse captured and given back, and paste.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../storage/disk_fixtures.h"
#include "app/command_ids.h"
#include "app/disk_menus.h"
#include "app/main_window.h"
#include "app/qt_input_devices.h"
#include "app/window_layout.h"
#include "frontend/disk_files.h"
#include "frontend/snapshot_file.h"
#include "program_fixture.h"

namespace kivrel::app {
namespace {

// X11 key codes that tap() sends with the Qt key: the 3 key, typed with Shift and Alt as # to
// insert a history entry, and F12, which turns the mouse mode on and off.
constexpr uint32_t kX11Digit3 = 12, kX11F12 = 96;

// Adds to ProgramTest helpers that write image files into the fixture's folder, read drive menu
// items by command id and drop files on the window at picture coordinates; the fakes
// dialogs.script and ui and the menus() accessor come from ProgramTest.
class DevicesTest : public ProgramTest {
  public:
    // Returns the full path so a case can insert the file by dialog, drop or history and then
    // compare it with what the drive or the settings recorded.
    std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.file(name);
        test::writeFile(path, bytes);
        return path;
    }
    // Reaches the drives inside the core's floppy controller without going through the menus, so
    // cases can set up or check a drive directly.
    DiskDrives& drives() { return core().fdc.drives(); }
    // As the tests below use them, history entry n is read at kHistoryFirst + 2*n and put into
    // drive B by kHistoryFirst + 2*n + 1; both ids of an entry carry the same text.
    QString text(int id) { return menus().action(id)->text(); }
    bool enabled(int id) { return menus().action(id)->isEnabled(); }

    // A surface point on the picture, and one on drive B's indicator.
    QPoint onPicture() const { return {200, 150}; }
    // x is marginX + 39 and y is 8 below the picture's bottom edge; the drop() hit test and the
    // drive B cases rely on this point lying on B's indicator.
    QPoint onDriveB() {
        const DisplaySurface& d = program->controller().display();
        return {d.marginX + 4 + 32 + 3, d.marginY + d.pictureHeight() + 5 + 3};
    }
    // Drops the files on the window at a surface point.
    void drop(const std::vector<std::string>& paths, QPoint surfacePoint) {
        // The MIME data lives on the stack; that works because sendEvent delivers both events
        // synchronously, before the function returns.
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        data.setUrls(urls);
        PictureWidget& picture = program->picture();
        // Only the width gives the scale, so the picture is taken to be scaled evenly. For
        // example, a surface 640 wide shown 1280 wide gives scale 2, and (200,150) becomes widget
        // point (400,300).
        const qreal scale = picture.pictureRect().width() / picture.surfaceSize().width();
        const QPoint widget(static_cast<int>(surfacePoint.x() * scale),
                            static_cast<int>(surfacePoint.y() * scale));
        // Drag and drop events go to the main window, so the widget point is mapped into the
        // window's coordinates.
        const QPoint at = picture.mapTo(&program->window(), widget);
        // Truncating the point to whole widget pixels must leave it on the same indicator (or on
        // none), or the drop would reach a different drive than the case expects.
        ASSERT_EQ(
            indicatorHitTest(program->controller().display(), surfacePoint.x(), surfacePoint.y()),
            indicatorHitTest(program->controller().display(), picture.toSurface(widget).x(),
                             picture.toSurface(widget).y()));
        // The drag enters first: a drop goes to the window that accepted it.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&program->window(), &enter);
        // A drag the window refuses would never turn into a drop, so acceptance is asserted before
        // the drop is sent.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Drives, labels, history and errors are left for the caller to check after this call.
        QApplication::sendEvent(&program->window(), &event);
    }
};

// ---------------------------------------------------------------- rewind

TEST_F(DevicesTest, RewindGoesBackFrameByFrameWhileHeldAndKeepsTheDisks) {
    // F6 with Shift is the rewind key, which works only while held.
    constexpr uint32_t kX11A = 38, kX11B = 56, kX11F6 = 72;
    ASSERT_TRUE(start());
    const std::string disk = put("kept.1dd", test::makeRawImage(70));
    // The scripted dialog answers the next open request with this path, so kDriveAOpen inserts it
    // and no real dialog appears.
    dialogs.script.choose(disk);
    program->commands().handleCommand(kDriveAOpen);
    ASSERT_TRUE(drives().hasDisk(0));
    // Clearing the message here lets the test see that the rewind sets its own message and clears
    // it on release.
    program->picture().clearMessage(); // the insertion's message has had its time
    MachineController& controller = program->controller();
    tap(Qt::Key_A, kX11A);
    frames(3);
    tap(Qt::Key_B, kX11B);
    frames(3);
    ASSERT_EQ(typedAt(1), 'B');
    // Each run frame records one rewind state, so after the frames above at least 5 are expected.
    const size_t recorded = controller.rewindBuffer().frames();
    EXPECT_GE(recorded, 5u);

    // Shift+F6 held: each frame goes one back; the B goes, the A stays.
    key(QEvent::KeyPress, Qt::Key_F6, kX11F6, Qt::ShiftModifier);
    // The key press alone starts rewinding, before any frame runs; sound is off and the message is
    // shown until the release.
    EXPECT_TRUE(controller.rewinding());
    EXPECT_EQ(program->picture().message(), QStringLiteral("巻き戻し"));
    EXPECT_FALSE(soundOn());
    frames(3);
    // Each held frame removes one recorded state, so 8 recorded become 5. Going three frames back
    // takes the machine to before the B was typed.
    EXPECT_EQ(controller.rewindBuffer().frames(), recorded - 3);
    EXPECT_EQ(typedAt(0), 'A');
    EXPECT_EQ(typedAt(1), 0);
    // The release is sent without Shift, and rewinding still ends because the F6 key itself was
    // let go.
    key(QEvent::KeyRelease, Qt::Key_F6, kX11F6);
    EXPECT_FALSE(controller.rewinding());
    EXPECT_TRUE(soundOn());
    EXPECT_TRUE(program->picture().message().isEmpty());
    // The disk is in again, and play goes on from there.
    EXPECT_TRUE(drives().hasDisk(0));
    // The session's path for drive A comes back with the state, so the disk that returns is the
    // same file.
    EXPECT_EQ(program->controller().session().disks().path(0), disk);
    frames(2);
    // Play goes on from the rewound point, so the B stays gone until it is typed again.
    EXPECT_EQ(typedAt(1), 0);
    tap(Qt::Key_B, kX11B);
    frames(2);
    EXPECT_EQ(typedAt(1), 'B');

    // Past the oldest frame it stays there; a reset forgets the play.
    key(QEvent::KeyPress, Qt::Key_F6, kX11F6, Qt::ShiftModifier);
    // More frames than were recorded: the buffer runs down to 0 and then stays at the oldest state
    // instead of going past it.
    frames(static_cast<int>(recorded) + 10);
    EXPECT_EQ(controller.rewindBuffer().frames(), 0u);
    key(QEvent::KeyRelease, Qt::Key_F6, kX11F6, Qt::ShiftModifier);
    frames(2);
    // The two frames after the release were recorded again, and the reset drops them, so the count
    // returns to 0.
    controller.reset();
    EXPECT_EQ(controller.rewindBuffer().frames(), 0u);
    // With the Rewind setting off nothing is kept and the key does nothing.
    program->settings().rewind = false;
    // With the setting off, frames record nothing, so the buffer stays at 0.
    frames(3);
    EXPECT_EQ(controller.rewindBuffer().frames(), 0u);
    key(QEvent::KeyPress, Qt::Key_F6, kX11F6, Qt::ShiftModifier);
    // With the setting off, the press does not start rewinding at all.
    EXPECT_FALSE(controller.rewinding());
    key(QEvent::KeyRelease, Qt::Key_F6, kX11F6, Qt::ShiftModifier);
}

// ---------------------------------------------------------------- drive menus

TEST_F(DevicesTest, OpenChoosesTheFileInTheRememberedFolderAndShowsTheDisk) {
    ASSERT_TRUE(start());
    // With no disk, the label item shows the drive letter and a placeholder, and eject and protect
    // are greyed.
    EXPECT_EQ(text(kDriveALabel), QStringLiteral("A: <No Disk>"));
    EXPECT_FALSE(enabled(kDriveBEject));
    EXPECT_FALSE(enabled(kDriveBProtect));
    EXPECT_FALSE(enabled(kHistoryFirst));
    // Entries from the first to the ninth carry a mnemonic (&1 ...); the tenth entry,
    // kHistoryFirst + 2*9, has only a blank marker.
    EXPECT_EQ(text(kHistoryFirst), QStringLiteral("&1: "));
    EXPECT_EQ(text(kHistoryFirst + 2 * 9), QStringLiteral(" : "));

    // The remembered folder and filter index go into the dialog request, and the user's choices
    // then replace them.
    program->settings().startDir = "/remembered/";
    program->settings().filerIndex = 2;
    const std::string path = put("Game & Watch.1dd", test::makeRawImage(70));
    // The scripted answer is the file, filter index 3 and the read-only box ticked.
    dialogs.script.choose(path, 3, true);
    program->commands().handleCommand(kDriveBOpen);
    // There is exactly one request, and it is for opening a file, not saving one.
    ASSERT_EQ(dialogs.script.requests.size(), 1u);
    const FileDialogRequest& request = dialogs.script.requests[0].dialog;
    EXPECT_FALSE(dialogs.script.requests[0].save);
    EXPECT_EQ(request.title, "SMCディスクイメージの選択 B:");
    EXPECT_EQ(request.initialDirectory, "/remembered/");
    EXPECT_EQ(request.selectedFilter, 2);
    EXPECT_EQ(request.defaultExtension, "1dd");
    EXPECT_TRUE(request.showReadOnlyBox);
    // There are three filters; only the first two are checked here.
    ASSERT_EQ(request.filters.size(), 3u);
    // The first type lists every kind of image the drives read.
    EXPECT_EQ(request.filters[0].patterns, "*.1dd;*.img;*.d88;*.d77;*.zip;*.lzh");
    EXPECT_EQ(request.filters[1].patterns, "*.lzh;*.zip");
    // The machine was paused while the dialog was open, and that was the only run state the fake
    // dialog saw.
    EXPECT_EQ(dialogs.runStates, std::vector<uint8_t>{RunControl::kPaused});

    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(drives().drive(1).diskType, DiskType::Raw70);
    EXPECT_TRUE(drives().drive(1).writeProtected); // the read-only box was ticked
    EXPECT_EQ(program->picture().message(),
              QStringLiteral("ドライブBに挿入しました: Game & Watch"));
    // The start folder becomes the chosen file's folder. dir.path() ends in a separator, as the
    // history text built below shows.
    EXPECT_EQ(program->settings().startDir, dir.path());
    EXPECT_EQ(program->settings().filerIndex, 3);
    // "&" would be a mnemonic in a menu text: it is doubled.
    EXPECT_EQ(text(kDriveBLabel), QStringLiteral("B: Game && Watch"));
    EXPECT_TRUE(enabled(kDriveBEject));
    EXPECT_TRUE(checked(kDriveBProtect));
    // The history text shows the full path, with & doubled as in the label.
    EXPECT_EQ(text(kHistoryFirst + 1),
              QStringLiteral("&1: ") + QString::fromStdString(dir.path()) + "Game && Watch.1dd");
    EXPECT_TRUE(enabled(kHistoryFirst));
    EXPECT_EQ(text(kHistoryFirst), text(kHistoryFirst + 1));

    // Eject greys the items again; a cancelled dialog changes nothing.
    program->commands().handleCommand(kDriveBEject);
    // Ejecting brings back the placeholder and shows the eject message.
    EXPECT_EQ(text(kDriveBLabel), QStringLiteral("B: <No Disk>"));
    EXPECT_EQ(program->picture().message(), QStringLiteral("ドライブBをイジェクトしました"));
    EXPECT_FALSE(enabled(kDriveBProtect));
    EXPECT_FALSE(checked(kDriveBProtect));
    // No scripted answer is queued, so the dialog counts as cancelled: nothing is inserted and the
    // start folder is kept.
    program->commands().handleCommand(kDriveAOpen);
    EXPECT_FALSE(drives().hasDisk(0));
    EXPECT_EQ(program->settings().startDir, dir.path());
}

TEST_F(DevicesTest, HistoryKeepsFifteenDisksMostRecentFirst) {
    ASSERT_TRUE(start());
    std::vector<std::string> paths;
    // Sixteen insertions into drive A, one more than the history holds.
    for (int i = 0; i < 16; ++i) {
        paths.push_back(put("disk" + std::to_string(i) + ".1dd", test::makeRawImage(70)));
        dialogs.script.choose(paths.back());
        program->commands().handleCommand(kDriveAOpen);
    }
    // s is a reference, so later checks see each change made through the commands.
    const Settings& s = program->settings();
    // The 16th pushed the first out.
    for (int entry = 0; entry < 15; ++entry)
        EXPECT_EQ(s.lastDisk[static_cast<size_t>(entry)], paths[static_cast<size_t>(15 - entry)]);
    // The fifteenth entry (index 14) is paths[1], the oldest one kept, and paths[0] is gone. From
    // the tenth entry on, an item shows " : " in place of a mnemonic.
    EXPECT_EQ(text(kHistoryFirst + 2 * 14),
              QStringLiteral(" : ") + QString::fromStdString(paths[1]));

    // Alt+Shift+3: history entry 3 (disk13) into drive B; it moves to the top
    // and the two above it move down; inserting it again changes nothing.
    tap(Qt::Key_NumberSign, kX11Digit3, Qt::AltModifier | Qt::ShiftModifier);
    // Entries run newest first, so index e holds paths[15 - e]. Entry 3, counting from 1, is index
    // 2, which is paths[13].
    EXPECT_EQ(drives().drive(1).imagePath, paths[13]);
    // kHistoryFirst + 1 puts entry 1 into drive B. That entry is already paths[13], so the order
    // must stay as it is.
    program->commands().handleCommand(kHistoryFirst + 1);
    EXPECT_EQ(s.lastDisk[0], paths[13]);
    // The two entries that were above it (paths[15] and paths[14]) each move down one. paths[12],
    // which was below it, keeps index 3.
    EXPECT_EQ(s.lastDisk[1], paths[15]);
    EXPECT_EQ(s.lastDisk[2], paths[14]);
    EXPECT_EQ(s.lastDisk[3], paths[12]);
    EXPECT_EQ(std::count(s.lastDisk.begin(), s.lastDisk.end(), paths[13]), 1);

    // With UseDiskTitle (set in the settings sheet) the items show titles.
    QTimer::singleShot(0, [] {
        QWidget* sheet = QApplication::activeModalWidget();
        ASSERT_NE(sheet, nullptr);
        sheet->findChild<QAbstractButton*>(QStringLiteral("control1057"))->click();
        static_cast<QDialog*>(sheet)->accept();
    });
    program->commands().handleCommand(kSettings);
    EXPECT_TRUE(s.useDiskTitle);
    // With titles, the items show the image's name without folder or extension.
    EXPECT_EQ(text(kHistoryFirst), QStringLiteral("&1: disk13"));
    // Entry 9 of [p13, p15, p14, p12, p11, ...] is paths[6], so the item shows disk6.
    EXPECT_EQ(text(kHistoryFirst + 2 * 9), QStringLiteral(" : disk6"));

    // A history entry whose file has gone: the message says so and asks
    // whether the entry should go. No keeps it, and drive B keeps its disk;
    // Yes removes it, the entries below moving up.
    std::filesystem::remove(paths[15]);
    // This puts entry 1, the deleted paths[15], into drive B. ui.answerYes starts false, so the
    // question is answered No.
    program->commands().handleCommand(kHistoryFirst + 3);
    EXPECT_TRUE(ui.errors.empty());
    ASSERT_EQ(ui.questions.size(), 1u);
    // The question is the bad-file message, a blank line, and then the removal question. It is
    // asked as a question, not reported as an error.
    EXPECT_EQ(ui.questions[0], badFileMessage(paths[15], InsertProblem::NotFound) + "\n\n" +
                                   kRemoveFromHistoryQuestion);
    EXPECT_EQ(s.lastDisk[1], paths[15]);
    EXPECT_EQ(drives().drive(1).imagePath, paths[13]);
    // The same command again, now answered Yes.
    ui.answerYes = true;
    program->commands().handleCommand(kHistoryFirst + 3);
    // The entries below move up one, so index 1 now holds paths[14] and the last slot, index 14,
    // is empty.
    EXPECT_EQ(s.lastDisk[1], paths[14]);
    EXPECT_EQ(std::count(s.lastDisk.begin(), s.lastDisk.end(), paths[15]), 0);
    EXPECT_EQ(s.lastDisk[14], "");
    // kHistoryFirst + 2 is entry 1's item, and it shows the title of the file that moved up.
    EXPECT_EQ(text(kHistoryFirst + 2), QStringLiteral("&2: disk14"));
}

TEST_F(DevicesTest, ADiskInAnArchiveIsWriteProtectedAndSaysWhy) {
    ASSERT_TRUE(start());
    // The archive holds a single raw image.
    const std::string zip = put("game.zip", test::makeZip({{"game.1dd", test::makeRawImage(70)}}));
    drop({zip}, onPicture());
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_TRUE(machine().drive(0).writeProtected);
    EXPECT_TRUE(checked(kDriveAProtect));
    // A disk read from an archive stays protected, so its protect item is checked and greyed, and
    // its tooltip gives the reason.
    EXPECT_FALSE(enabled(kDriveAProtect));
    EXPECT_EQ(menus().action(kDriveAProtect)->toolTip(), QString::fromUtf8(kArchiveProtectTip));
    // A plain file afterwards may be protected or not again.
    drop({put("plain.1dd", test::makeRawImage(70))}, onPicture());
    // Inserting a plain file afterwards takes back the archive's lock, the greying and the
    // tooltip.
    EXPECT_TRUE(enabled(kDriveAProtect));
    EXPECT_FALSE(checked(kDriveAProtect));
    EXPECT_NE(menus().action(kDriveAProtect)->toolTip(), QString::fromUtf8(kArchiveProtectTip));
}

TEST_F(DevicesTest, AMissingDiskOnTheCommandLineIsToldBeforeAnyDialog) {
    const std::string there = put("there.1dd", test::makeRawImage(70));
    // The command-line files go to drive A and then drive B. The first file is missing, so A stays
    // empty and the existing file still reaches B.
    ASSERT_TRUE(start({dir.file("not there.1dd"), there}));
    // Exactly one error is shown, and it comes before any file dialog is requested.
    EXPECT_EQ(ui.errors, std::vector<std::string>{
                             badFileMessage(dir.file("not there.1dd"), InsertProblem::NotFound)});
    EXPECT_TRUE(dialogs.script.requests.empty());
    EXPECT_EQ(machine().drive(0).format, DiskFormat::None);
    EXPECT_EQ(drives().drive(1).imagePath, there);
}

TEST_F(DevicesTest, DropsOfEachKind) {
    ASSERT_TRUE(start());
    test::HeaderImageSpec named;
    named.name = "\xB6\xDE\xD1 DISK   "; // "ｶﾞﾑ DISK" in the machine's Shift-JIS
    // Track 0 of the header image is filled with a standard track.
    named.tracks[0] = test::standardTrack(0);
    const std::string header = put("named.d88", test::makeHeaderImage(named).bytes);
    const std::string raw = put("plain.img", test::makeRawImage(70));
    // The extension is in capitals and is still taken as a zip archive.
    const std::string zip =
        put("archive.ZIP", test::makeZip({{"inside.1dd", test::makeRawImage(80)}}));
    const std::string lzh =
        put("archive.lzh", test::makeLzh({{"inside.1dd", test::makeRawImage(70)}}));

    // One drop case: the files, whether they land on drive B's indicator, and the drive, disk type
    // and label expected.
    struct Case {
        const char* what;
        std::vector<std::string> files;
        bool onDriveB;
        int drive;
        DiskType type;
        const char* label;
    } cases[] = {
        {"raw image", {raw}, false, 0, DiskType::Raw70, "A: plain"},
        {"header image named in kana", {header}, false, 0, DiskType::Header, "A: ｶﾞﾑ DISK"},
        {"zip archive holding an 80-track image",
         {zip},
         false,
         0,
         DiskType::Raw80,
         "A: archive (ZIP)"},
        {"lzh archive on drive B's indicator", {lzh}, true, 1, DiskType::Raw70, "B: archive (LHA)"},
        {"two files: the first only", {raw, header}, true, 1, DiskType::Raw70, "B: plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both drives are emptied first, so each case starts clean and the check that the other
        // drive stays empty means something.
        drives().ejectDisk(0);
        drives().ejectDisk(1);
        drop(c.files, c.onDriveB ? onDriveB() : onPicture());
        EXPECT_TRUE(ui.errors.empty());
        EXPECT_EQ(drives().drive(c.drive).diskType, c.type);
        // 1 - c.drive is the other drive: 0 gives 1, and 1 gives 0.
        EXPECT_FALSE(drives().hasDisk(1 - c.drive));
        EXPECT_EQ(text(c.drive == 0 ? kDriveALabel : kDriveBLabel), QString::fromUtf8(c.label));
        // Whichever drive it reaches, the dropped disk becomes history entry 0. With two files,
        // only the first is used.
        EXPECT_EQ(program->settings().lastDisk[0], c.files[0]);
    }

    // A snapshot (".SM7" in any case) is loaded; its disk comes back.
    drop({header}, onPicture());
    dialogs.script.choose(dir.file("state.Sm7"));
    program->commands().handleCommand(kSaveState);
    // Drive A is emptied, so loading the snapshot has to bring its disk back.
    program->commands().handleCommand(kDriveAEject);
    EXPECT_EQ(text(kDriveALabel), QStringLiteral("A: <No Disk>"));
    // Drop targets do not matter for a snapshot, so dropping it on B's indicator still loads it.
    drop({dir.file("state.Sm7")}, onDriveB());
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(drives().drive(0).imagePath, header);
    EXPECT_EQ(text(kDriveALabel), QStringLiteral("A: ｶﾞﾑ DISK"));
    EXPECT_EQ(drives().drive(1).imagePath, raw); // dropped on B: a snapshot all the same
}

// A disk or snapshot double-clicked in the file manager while the program
// runs reaches this window from the later start, as a drop on the picture.
TEST_F(DevicesTest, FilesOfAnotherStartOpenAsDropped) {
    ASSERT_TRUE(start());
    const std::string raw = put("second.1dd", test::makeRawImage(80));
    // A later start with no files leaves the drives alone.
    program->commands().anotherStart({});
    EXPECT_FALSE(drives().hasDisk(0));
    // Only the first file is used, and it goes to drive A as a drop on the picture would. The
    // second path names no file, yet no error is shown, so it is not tried.
    program->commands().anotherStart({raw, dir.file("ignored.1dd")});
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(drives().drive(0).imagePath, raw);
    EXPECT_FALSE(drives().hasDisk(1));

    // While a dialog awaits its answer the files are left alone.
    drives().ejectDisk(0);
    // The timer fires inside modal.exec(): the later start's file arrives while a dialog is modal,
    // and then that dialog is closed, which ends exec().
    QTimer::singleShot(0, [&] {
        program->commands().anotherStart({raw});
        if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    });
    QDialog modal(&program->window());
    modal.exec();
    EXPECT_FALSE(drives().hasDisk(0));
}

TEST_F(DevicesTest, BadFilesShowTheMessageAndChangeNeitherTheDriveNorAnyFile) {
    ASSERT_TRUE(start());
    const std::string good = put("good.1dd", test::makeRawImage(80));
    drop({good}, onPicture());
    ASSERT_TRUE(drives().hasDisk(0));
    // The good image's hash is taken now, so the end of the test can show that no bad case wrote
    // to it.
    const uint64_t goodHash = test::fileHash(good);

    const std::string folder = dir.file("folder.1dd");
    // The folder carries an image extension, so only its kind can reject it.
    std::filesystem::create_directory(folder);
    // 1 GB, sparse: its header bytes are zero.
    const std::string huge = dir.file("huge.1dd");
    test::writeFile(huge, {});
    // 1 << 30 bytes is 1073741824. resize_file leaves the file sparse, so creating it costs
    // nothing.
    std::filesystem::resize_file(huge, uint64_t{1} << 30);
    const std::string noDisk = put("notes.zip", test::makeZip({{"readme.txt", {'h', 'i'}}}));
    const std::string emptyZip = put("empty.zip", test::makeZip({}));
    // x's pad the folder path to 300 bytes, and the extension makes 304. The path names no file.
    const std::string deep = dir.path() + std::string(300 - dir.path().size(), 'x') + ".1dd";
    // A real image at a 144-byte path. It is used at the end to show that a long path still
    // inserts.
    const std::string overImagePath =
        dir.path() + std::string(140 - dir.path().size(), 'y') + ".1dd";
    test::writeFile(overImagePath, test::makeRawImage(70));
    // This file is never created, but the scripted dialog returns it as if it had been chosen.
    const std::string vanished = dir.file("vanished.1dd");

    struct Case {
        const char* what;
        std::string path;
        // The error must come from the path itself, so both the dialog route and the drop route
        // are covered.
        bool throughDialog; // else dropped
        InsertProblem problem;
    } cases[] = {
        {"a folder", folder, false, InsertProblem::Folder},
        {"a 1 GB file", huge, false, InsertProblem::TooLarge},
        {"an archive with no disk inside", noDisk, false, InsertProblem::NoHeader},
        {"an empty archive", emptyZip, true, InsertProblem::ArchiveUnusable},
        {"a dropped path over 260 bytes that names nothing", deep, false, InsertProblem::NotFound},
        {"a file that vanished after it was chosen", vanished, true, InsertProblem::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.errors.clear();
        // stat is taken before the attempt, so the case can show that the file was not created,
        // removed or written.
        struct stat before {};
        const bool exists = ::stat(c.path.c_str(), &before) == 0;
        if (c.throughDialog) {
            dialogs.script.choose(c.path);
            program->commands().handleCommand(kDriveAOpen);
        } else {
            drop({c.path}, onPicture());
        }
        // The fixed line, then the file and why.
        EXPECT_EQ(ui.errors, std::vector<std::string>{badFileMessage(c.path, c.problem)});
        // Every failure leaves drive A, its label and the history as they were: entry 0 is still
        // good, and entry 1 is still empty.
        EXPECT_EQ(drives().drive(0).imagePath, good);
        EXPECT_EQ(drives().drive(0).diskType, DiskType::Raw80);
        EXPECT_EQ(text(kDriveALabel), QStringLiteral("A: good"));
        EXPECT_EQ(program->settings().lastDisk[0], good);
        EXPECT_TRUE(program->settings().lastDisk[1].empty());
        struct stat after {};
        // A file that existed still exists, and a file that did not exist was not created.
        EXPECT_EQ(::stat(c.path.c_str(), &after) == 0, exists);
        if (exists) {
            // Unchanged size and modification time show that the failed insert did not write to
            // the file.
            EXPECT_EQ(after.st_size, before.st_size);
            EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
    }
    EXPECT_EQ(test::fileHash(good), goodHash);
    // None of the failures paused the machine.
    EXPECT_EQ(program->runState(), RunControl::kRunning);

    // A dropped snapshot name that names nothing: the file cannot be opened.
    ui.errors.clear();
    // The .sm7 extension makes the drop a snapshot load, and that failure has its own fixed
    // message.
    drop({deep + ".sm7"}, onPicture());
    EXPECT_EQ(ui.errors, std::vector<std::string>{"ファイルが開けません。"});
    EXPECT_EQ(drives().drive(0).imagePath, good);
    // No length of a path keeps a disk out of a drive.
    ui.errors.clear();
    // The 144-byte path goes in through the dialog like any other.
    dialogs.script.choose(overImagePath);
    program->commands().handleCommand(kDriveAOpen);
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(drives().drive(0).diskType, DiskType::Raw70);
    EXPECT_EQ(program->settings().lastDisk[0], overImagePath);
}

TEST_F(DevicesTest, ProtectTogglesTheFlagButNotForAReadOnlyFile) {
    ASSERT_TRUE(start());
    const std::string raw = put("raw.1dd", test::makeRawImage(70));
    drop({raw}, onPicture());
    EXPECT_FALSE(checked(kDriveAProtect));
    // Without a read-only tick, each command flips the protect flag on the drive.
    program->commands().handleCommand(kDriveAProtect);
    EXPECT_TRUE(checked(kDriveAProtect));
    EXPECT_TRUE(drives().drive(0).writeProtected);
    program->commands().handleCommand(kDriveAProtect);
    EXPECT_FALSE(checked(kDriveAProtect));

    // Opened with the read-only box ticked: the item's own toggle is taken
    // back, the disk stays protected.
    dialogs.script.choose(raw, 1, true);
    // Opening with the read-only tick (the third argument) makes the disk protected from the
    // start.
    program->commands().handleCommand(kDriveAOpen);
    EXPECT_TRUE(checked(kDriveAProtect));
    // trigger() flips a checkable action before the command runs. The handler sets it back, so the
    // item stays checked.
    menus().action(kDriveAProtect)->trigger();
    EXPECT_TRUE(checked(kDriveAProtect));
    EXPECT_TRUE(drives().drive(0).writeProtected);

    // Likewise a file nobody may write.
    const std::string locked = put("locked.1dd", test::makeRawImage(70));
    // The file is made readable only by its owner.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
    // When the test runs with rights to write any file, the permission does not stop writing, so
    // the case cannot be shown.
    if (::access(locked.c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with rights to write any file";
    drop({locked}, onPicture());
    EXPECT_TRUE(checked(kDriveAProtect));
    menus().action(kDriveAProtect)->trigger();
    EXPECT_TRUE(checked(kDriveAProtect));
    EXPECT_TRUE(drives().drive(0).writeProtected);
}

TEST_F(DevicesTest, LeftClickOnADriveIndicatorOpensItsFileDialog) {
    ASSERT_TRUE(start());
    // A click on drive B's indicator opens B's file dialog, and the machine is paused while it is
    // open.
    program->commands().pictureClicked(onDriveB());
    ASSERT_EQ(dialogs.script.requests.size(), 1u);
    EXPECT_EQ(dialogs.script.requests[0].dialog.title, "SMCディスクイメージの選択 B:");
    EXPECT_EQ(dialogs.runStates, std::vector<uint8_t>{RunControl::kPaused});
    // A click on the picture itself opens no dialog.
    program->commands().pictureClicked(onPicture());
    EXPECT_EQ(dialogs.script.requests.size(), 1u);
}

// ---------------------------------------------------------------- joysticks

// A game controller made by SDL itself, plugged in until destroyed.
class VirtualController {
  public:
    // Attaches a virtual joystick with the controller's full number of axes and buttons and no
    // hats, then opens it. If attaching fails, index_ stays negative and handle_ stays null, which
    // plugged() reports.
    VirtualController() {
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                           SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index_ >= 0) handle_ = SDL_JoystickOpen(index_);
    }
    ~VirtualController() { unplug(); }
    bool plugged() const { return handle_ != nullptr; }
    void axis(SDL_GameControllerAxis a, int16_t value) {
        SDL_JoystickSetVirtualAxis(handle_, a, value);
    }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(handle_, b, down ? 1 : 0);
    }
    // The null check makes unplugging idempotent, so the destructor can run after an explicit
    // unplug. The joystick is detached first, which is the moment the program sees it pulled out.
    void unplug() {
        if (!handle_) return;
        SDL_JoystickDetachVirtual(index_);
        SDL_JoystickClose(handle_);
        handle_ = nullptr;
    }

  private:
    int index_ = -1;
    SDL_Joystick* handle_ = nullptr;
};

TEST_F(DevicesTest, AControllerPluggedInAndOutDuringARunDrivesThePort) {
    ASSERT_TRUE(start());
    // The first joystick is assigned to port 1. Before any controller is plugged in, the port
    // reads 0x3F, and it reads that again after each unplug.
    program->commands().handleCommand(kJoy1Joystick1);
    ASSERT_EQ(program->settings().joyKey1, 1);
    frames(1);
    EXPECT_EQ(core().joysticks.joyPort1Bits, 0x3F);
    ASSERT_FALSE(program->inputDevices().joystickPresent(0));

    // The pad is held by a unique_ptr, so it can be destroyed and plugged in again in the middle
    // of the test.
    auto pad = std::make_unique<VirtualController>();
    if (!pad->plugged()) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    // -32768 is the stick fully left.
    pad->axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pad->button(SDL_CONTROLLER_BUTTON_A, true);
    frames(1);
    // Left, trigger A (button 0, "A").
    EXPECT_EQ(core().joysticks.joyPort1Bits, 0x2B);
    QtInputDevices& devices = program->inputDevices();
    EXPECT_TRUE(devices.joystickAttached(0));
    EXPECT_EQ(devices.joystickName(0), "Virtual Controller");
    EXPECT_EQ(devices.buttonName(0, 0), "A");
    EXPECT_EQ(devices.buttonName(0, 1), "B");

    // The directional pad overrides the stick.
    pad->button(SDL_CONTROLLER_BUTTON_A, false);
    // The stick still holds full left, so 0x35 shows the pad's down and right winning over it.
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    pad->button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    frames(1);
    EXPECT_EQ(core().joysticks.joyPort1Bits, 0x35);

    // Pulled out while held: the port rests at the next frame.
    pad->unplug();
    frames(1);
    EXPECT_EQ(core().joysticks.joyPort1Bits, 0x3F);
    EXPECT_FALSE(devices.joystickPresent(0));

    // Plugged in again: usable without a restart. Pulled out between the
    // devices' update and the reading (within a frame): read as at rest.
    pad = std::make_unique<VirtualController>();
    // The new pad starts centred, so holding the stick fully down alone gives 0x3D.
    pad->axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
    frames(1);
    EXPECT_EQ(core().joysticks.joyPort1Bits, 0x3D);
    // The device list takes in the pad, and then the pad is pulled before the poll, so
    // pollJoystick finds it gone.
    devices.updateDevices();
    pad->unplug();
    JoystickReading reading;
    // x is set away from the centre first, so the failed read's reset to 128 can be seen.
    reading.x = 0;
    EXPECT_EQ(devices.pollJoystick(0, reading), JoystickPoll::ReadFailed);
    EXPECT_EQ(reading.x, 128);
    EXPECT_EQ(reading.y, 128);
    EXPECT_EQ(reading.buttons, 0u);
    frames(1);
    EXPECT_EQ(core().joysticks.joyPort1Bits, 0x3F);
}

TEST_F(DevicesTest, JoystickItemsAndTheSettingsSheetFollowThePluggedControllers) {
    ASSERT_TRUE(start());
    VirtualController pad;
    if (!pad.plugged()) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    // The menu takes in what is plugged in when it opens.
    program->windowControl().menuOpened(true);
    EXPECT_TRUE(enabled(kJoy1Joystick1));
    EXPECT_TRUE(enabled(kJoy2Joystick1));
    EXPECT_FALSE(enabled(kJoy1Joystick2));
    program->windowControl().menuOpened(false);

    // The timer runs inside the modal settings sheet: it checks the name shown for the plugged pad
    // and for the empty second slot, then rejects the sheet so no setting changes.
    QTimer::singleShot(0, [] {
        QWidget* sheet = QApplication::activeModalWidget();
        ASSERT_NE(sheet, nullptr);
        auto* name = sheet->findChild<QLabel*>(QStringLiteral("control1030"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Virtual Controller"));
        EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("control1031"))->text(),
                  QStringLiteral("接続されていません"));
        auto* btn1 = sheet->findChild<QComboBox*>(QStringLiteral("control1032"));
        EXPECT_EQ(btn1->itemText(1), QStringLiteral("A"));
        static_cast<QDialog*>(sheet)->reject();
    });
    program->commands().handleCommand(kSettings);
}

// ---------------------------------------------------------------- mouse

TEST_F(DevicesTest, TheMouseModeCapturesTheMouseWhileTheEmulationRuns) {
    ASSERT_TRUE(start());
    QtInputDevices& devices = program->inputDevices();
    PictureWidget& picture = program->picture();
    const QPoint middle = picture.mapToGlobal(picture.rect().center());
    // The cursor is moved off the middle, so centring on capture can be seen. Where the platform
    // cannot move the cursor, the test is skipped.
    QCursor::setPos(middle + QPoint(7, 7));
    if (QCursor::pos() != middle + QPoint(7, 7)) GTEST_SKIP() << "the cursor cannot be moved here";

    tap(Qt::Key_F12, kX11F12);
    ASSERT_TRUE(devices.mouseCaptured());
    EXPECT_EQ(QCursor::pos(), middle); // held in the middle of the picture
    MouseReading reading;
    // Once captured, a read succeeds, and the deltas checked next are those after this read.
    ASSERT_TRUE(devices.readMouse(reading));

    // The move is 45 right and 20 up from the centre. It becomes the reading's dx and dy, and the
    // cursor is pulled back to the middle.
    QMouseEvent move(QEvent::MouseMove, picture.mapFromGlobal(middle + QPoint(45, -20)),
                     middle + QPoint(45, -20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&picture, &move);
    // The right button is reported as button2.
    QMouseEvent press(QEvent::MouseButtonPress, picture.rect().center(), middle, Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&picture, &press);
    ASSERT_TRUE(devices.readMouse(reading));
    EXPECT_EQ(reading.dx, 45);
    EXPECT_EQ(reading.dy, -20);
    EXPECT_FALSE(reading.button1);
    EXPECT_TRUE(reading.button2);
    EXPECT_EQ(QCursor::pos(), middle);
    // The right button belongs to the machine: no pop-up.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, picture.rect().center(), middle);
    QApplication::sendEvent(&picture, &menu);
    EXPECT_EQ(program->windowControl().lastPopup(), nullptr);

    // A dialog gives the mouse back; it is taken again afterwards.
    program->windowControl().modalStarted();
    // While a modal dialog is open, the capture is released and readMouse fails. When the dialog
    // ends, the capture is taken again.
    EXPECT_FALSE(devices.mouseCaptured());
    EXPECT_FALSE(devices.readMouse(reading));
    program->windowControl().modalEnded();
    EXPECT_TRUE(devices.mouseCaptured());

    // F12 again ends the mouse mode.
    tap(Qt::Key_F12, kX11F12);
    EXPECT_FALSE(devices.mouseCaptured());
    // Ending the mouse mode also resets the core's mouse mode to 0.
    EXPECT_EQ(core().joysticks.mouseMode, 0);
}

// ---------------------------------------------------------------- paste

TEST_F(DevicesTest, PasteTypesTheClipboardAndIsGreyedWithoutText) {
    ASSERT_TRUE(start());
    frames(3);
    // An empty clipboard greys Paste, and Paste Stop is greyed because no paste is running.
    QGuiApplication::clipboard()->clear();
    program->windowControl().menuOpened(true);
    EXPECT_FALSE(enabled(kPaste));
    EXPECT_FALSE(enabled(kPasteStop));
    program->windowControl().menuOpened(false);

    QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
    program->windowControl().menuOpened(true);
    EXPECT_TRUE(enabled(kPaste));
    program->windowControl().menuOpened(false);
    // Paste Stop becomes enabled while the text is being typed.
    program->commands().handleCommand(kPaste);
    EXPECT_TRUE(enabled(kPasteStop));
    EXPECT_EQ(text(kPasteStop), QStringLiteral("貼り付け停止(&S)"));
    frames(10);
    // The lowercase clipboard text appears in the typed buffer as A and B.
    EXPECT_EQ(typedAt(0), 'A');
    EXPECT_EQ(typedAt(1), 'B');
    EXPECT_FALSE(enabled(kPasteStop)); // the paste has ended
}

} // namespace
} // namespace kivrel::app
