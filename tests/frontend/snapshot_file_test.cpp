// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "frontend/session.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "storage/disk_fixtures.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

class FakeDrives final : public SnapshotDrives {
  public:
    // Each insertion of the disks named (start-up, or a loaded state).
    struct Restore {
        std::array<std::string, 2> paths;
        std::array<bool, 2> protect;
        std::array<bool, 2> untrusted;
        friend bool operator==(const Restore&, const Restore&) = default;
    };
    int syncs = 0;
    std::vector<Restore> restores;
    std::array<std::string, 2> inDrives;
    void syncWrites() override { ++syncs; }
    void restoreDrives(const std::array<std::string, 2>& paths, const std::array<bool, 2>& protect,
                       const std::array<bool, 2>& untrusted) override {
        restores.push_back({paths, protect, untrusted});
    }
    std::array<std::string, 2> diskPaths() const override { return inDrives; }
};

std::vector<uint8_t> machineBlocks(test::TestMachine& machine) {
    return machine.machine->saveState();
}

// A disk transfer under way: a sector write waiting for its bytes.
void startDiskTransfer(test::TestMachine& machine) {
    ASSERT_EQ(machine.machine->insertDisk(0, std::vector<uint8_t>(327680), "busy.1dd", false),
              DiskInsert::Inserted);
    machine->portWrite(0x32, 1);
    machine->portWrite(0x30, 0xA0);
    ASSERT_TRUE(machine.machine->diskBusy());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class SnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine.bootProgram(KIVREL_Z80_DIR "/machine_state.bin");
        ASSERT_TRUE(machine.runUntilHalt(2));
        snapshot.snapshotPath = dir.file("state.sm7");
    }

    // A snapshot of the program's state, as bytes.
    std::vector<uint8_t> savedFile() {
        EXPECT_TRUE(snapshot.saveSnapshot(false));
        return test::readBinary(snapshot.snapshotPath);
    }

    test::TempDir dir;
    test::TestMachine machine;
    Settings settings;
    std::string fixedDir; // no record of trusted disks
    ScriptedFileDialogs dialogs;
    FakeDrives drives;
    SnapshotFile snapshot{*machine.machine, settings, fixedDir, machine.ui, &dialogs, &drives};
};

TEST_F(SnapshotTest, SaveWritesHeaderAndBlocksOfExactSize) {
    const std::vector<uint8_t> file = savedFile();
    ASSERT_EQ(file.size(), 104930u);
    const std::vector<uint8_t> header(file.begin(), file.begin() + 32);
    const std::vector<uint8_t> expected{'K', 'i', 'v', 'r', 'e', 'l', ' ', 'S', 'N', 'A', 'P',
                                        0,   '0', '.', '1', '7', 0,   1,   0,   0,   0,   0,
                                        0,   0,   0,   0,   0,   0,   0,   0,   0,   0};
    EXPECT_EQ(header, expected);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 32, file.end()), machineBlocks(machine));
    EXPECT_TRUE(machine.ui.errors.empty());
}

TEST_F(SnapshotTest, LoadRestoresMemoriesAndEveryRegister) {
    const std::vector<uint8_t> before = machineBlocks(machine);
    savedFile();
    machine->resetCommand();
    machine->cpu.state.ix = 0;
    ASSERT_NE(machineBlocks(machine), before);

    ASSERT_TRUE(snapshot.loadSnapshot(false));
    EXPECT_TRUE(machine.ui.errors.empty());
    EXPECT_EQ(machineBlocks(machine), before);
    // Spot checks that the comparison above covers what the program wrote.
    const CpuState& cpu = machine->cpu.state;
    EXPECT_EQ(machine->memory.ram()[0x8042], 0x42);
    EXPECT_EQ(machine->video.cram()[0x541], 0xC3);
    EXPECT_EQ(machine->video.pcg()[0x322], 0x5A);
    EXPECT_EQ(machine->video.gram()[0x2577], 0x96);
    EXPECT_EQ(cpu.a, 0x77);
    EXPECT_EQ(cpu.bc, 0x1357);
    EXPECT_EQ(cpu.hl, 0xACE0);
    EXPECT_EQ(cpu.sp, 0xBEEF);
    EXPECT_EQ(cpu.ix, 0x9ABC);
    EXPECT_EQ(cpu.iy, 0xDEF0);
    EXPECT_EQ(cpu.af2 >> 8, 0x21);
    EXPECT_EQ(cpu.hl2, 0x6789);
    EXPECT_EQ(cpu.i, 0x3F);
    EXPECT_EQ(cpu.im, 2);
    EXPECT_TRUE(cpu.halted());
    // Written disk data was put on the storage device before the load; the
    // disks the snapshot names are inserted again with their saved
    // protection (none named by another program's snapshot here).
    EXPECT_EQ(drives.syncs, 1);
    ASSERT_EQ(drives.restores.size(), 1u);
    EXPECT_EQ(drives.restores[0].protect, (std::array<bool, 2>{false, false}));
    EXPECT_EQ(drives.restores[0].untrusted, (std::array<bool, 2>{false, false}));
}

TEST_F(SnapshotTest, RefusedHeadersChangeNothing) {
    const std::vector<uint8_t> good = savedFile();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string message;
    };
    auto with = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> file = good;
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
        return file;
    };
    const std::vector<Case> cases{
        {"magic in another case", with(0, {'k'}), "ファイルが違います。"},
        {"magic without its NUL", with(11, {'!'}), "ファイルが違います。"},
        {"format 2", with(12, {'0', '.', '2', '5', 0, 2}),
         "プログラムが古いです。Ver 0.25以上のKivrelを使用してください。"},
        {"format 0", with(17, {0}),
         "ファイルが古い形式です。Ver 0.17以下のKivrelを使用してください。"},
        {"format 255 with an unterminated version", with(12, {'9', '.', 0xFF, '9', '9', 255}),
         "プログラムが古いです。Ver 9.?99以上のKivrelを使用してください。"},
        {"empty file", {}, "ファイルから読み込めません。"},
        {"five bytes", {'K', 'i', 'v', 'r', 'e'}, "ファイルが違います。"},
    };
    machine->memory.ram()[0x9000] = 0xAB; // differs from the snapshot
    const std::vector<uint8_t> before = machineBlocks(machine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(snapshot.snapshotPath, c.file);
        machine.ui.errors.clear();
        EXPECT_FALSE(snapshot.loadSnapshot(false));
        EXPECT_EQ(machine.ui.errors, std::vector<std::string>{c.message});
        EXPECT_EQ(machineBlocks(machine), before);
    }
    EXPECT_TRUE(drives.restores.empty());

    machine.ui.errors.clear();
    snapshot.snapshotPath = dir.file("missing.sm7");
    EXPECT_FALSE(snapshot.loadSnapshot(false));
    EXPECT_EQ(machine.ui.errors, std::vector<std::string>{"ファイルが開けません。"});
}

TEST_F(SnapshotTest, FileCutInsideTheFloppyBlockStillLoads) {
    std::vector<uint8_t> file = savedFile();
    file.resize(file.size() - 100);
    writeBytes(snapshot.snapshotPath, file);
    machine->resetCommand();
    EXPECT_TRUE(snapshot.loadSnapshot(false));
    EXPECT_TRUE(machine.ui.errors.empty());
    EXPECT_EQ(machine->cpu.state.ix, 0x9ABC);
}

TEST_F(SnapshotTest, FileEndingAfterTheHeaderResetsTheMachine) {
    for (size_t length : {size_t{32}, size_t{32 + 104448 + 30}}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> file = savedFile();
        file.resize(length);
        writeBytes(snapshot.snapshotPath, file);
        machine->memory.ram()[0x8042] = 0x42;
        machine->cpu.state.pc = 0x1234;
        machine.ui.errors.clear();

        EXPECT_FALSE(snapshot.loadSnapshot(false));
        EXPECT_EQ(machine.ui.errors, std::vector<std::string>{"ファイルが正しくありません。"});
        // Reset as by the Reset command: RAM cleared, the processor at 0 with
        // the ROM mapped, and the user-reset mark on port 0x1C.
        EXPECT_EQ(machine->memory.ram()[0x8042], 0);
        EXPECT_EQ(machine->cpu.state.pc, 0);
        EXPECT_TRUE(machine->memory.romMapped());
        EXPECT_EQ(machine->portRead(0x1C), 0x80);
        EXPECT_TRUE(drives.restores.empty());
    }
}

TEST_F(SnapshotTest, SaveIsRefusedDuringADiskTransferAndSaysWhy) {
    startDiskTransfer(machine);
    EXPECT_FALSE(snapshot.saveSnapshot(false));
    EXPECT_FALSE(snapshot.saveAndExit(dir.file("autosave.sm7")));
    EXPECT_FALSE(settings.saveExit);
    EXPECT_EQ(machine.ui.errors, (std::vector<std::string>{kMessageDiskBusy, kMessageDiskBusy}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(SnapshotTest, FailedSaveKeepsTheEarlierFile) {
    const std::vector<uint8_t> earlier{'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    writeBytes(snapshot.snapshotPath, earlier);

    // The system refuses to let a file grow past 50,000 bytes, as a full disk
    // would, halfway through the memory block.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 50000;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = snapshot.saveSnapshot(false);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(machine.ui.errors, std::vector<std::string>{"ファイルに保存できません。"});
    EXPECT_EQ(test::readBinary(snapshot.snapshotPath), earlier);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(SnapshotTest, SaveIntoAMissingDirectoryCannotOpen) {
    snapshot.snapshotPath = dir.file("no/such/dir/state.sm7");
    EXPECT_FALSE(snapshot.saveSnapshot(false));
    EXPECT_EQ(machine.ui.errors, std::vector<std::string>{"ファイルが開けません。"});
}

TEST_F(SnapshotTest, EmptyPathWithoutDialogDoesNothing) {
    snapshot.snapshotPath.clear();
    EXPECT_FALSE(snapshot.saveSnapshot(false));
    EXPECT_FALSE(snapshot.loadSnapshot(false));
    EXPECT_TRUE(machine.ui.errors.empty());
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(SnapshotTest, DialogsAskInStatusDirAndRememberTheChosenDirectory) {
    settings.statusDir = "/somewhere/";
    const std::string chosen = dir.file("chosen.sm7");

    dialogs.choose(chosen);
    ASSERT_TRUE(snapshot.saveSnapshot(true));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const ScriptedFileDialogs::Request& save = dialogs.requests[0];
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.dialog.title, "実行状態の保存");
    ASSERT_EQ(save.dialog.filters.size(), 2u);
    EXPECT_EQ(save.dialog.filters[0].description, "Status (*.sm7)");
    EXPECT_EQ(save.dialog.filters[0].patterns, "*.sm7");
    EXPECT_EQ(save.dialog.filters[1].description, "All Files (*.*)");
    EXPECT_EQ(save.dialog.filters[1].patterns, "*.*");
    EXPECT_EQ(save.dialog.defaultExtension, "sm7");
    EXPECT_EQ(save.dialog.initialDirectory, "/somewhere/");
    EXPECT_EQ(settings.statusDir, dir.path());
    EXPECT_EQ(test::readBinary(chosen).size(), 104930u);
    // The dialog's file is not the one used without a dialog.
    EXPECT_EQ(snapshot.snapshotPath, dir.file("state.sm7"));

    settings.statusDir = "/elsewhere/";
    dialogs.choose(chosen);
    ASSERT_TRUE(snapshot.loadSnapshot(true));
    const ScriptedFileDialogs::Request& load = dialogs.requests[1];
    EXPECT_FALSE(load.save);
    EXPECT_EQ(load.dialog.title, "実行状態の復帰");
    EXPECT_FALSE(load.dialog.showReadOnlyBox);
    EXPECT_EQ(load.dialog.initialDirectory, "/elsewhere/");
    EXPECT_EQ(settings.statusDir, dir.path());

    // Cancel: nothing written or loaded, no message, StatusDir kept.
    settings.statusDir = "/kept/";
    dialogs.cancel();
    EXPECT_FALSE(snapshot.saveSnapshot(true));
    dialogs.cancel();
    EXPECT_FALSE(snapshot.loadSnapshot(true));
    EXPECT_EQ(settings.statusDir, "/kept/");
    EXPECT_TRUE(machine.ui.errors.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("state.sm7")));
}

// "保存して終了", then the next start of the program.
TEST(SnapshotStartup, SaveAndExitIsRestoredOnceAtTheNextStart) {
    test::TempDir dir;
    const ProgramFiles files = ProgramFiles::inDirectory(dir.path());
    std::vector<uint8_t> blocks;
    {
        test::TestMachine first;
        Settings settings;
        first.bootProgram(KIVREL_Z80_DIR "/machine_state.bin");
        ASSERT_TRUE(first.runUntilHalt(2));
        blocks = machineBlocks(first);
        SnapshotFile snapshot(*first.machine, settings, files.fixedDir, first.ui, nullptr, nullptr);
        ASSERT_TRUE(snapshot.saveAndExit(files.autosavePath()));
        EXPECT_TRUE(settings.saveExit);
        EXPECT_TRUE(std::filesystem::exists(dir.file("autosave.sm7")));
        ASSERT_TRUE(writeSettings(files.settingsPath(), settings));
    }
    test::TestMachine second;
    Settings settings;
    FakeDrives drives;
    SnapshotFile snapshot(*second.machine, settings, files.fixedDir, second.ui, nullptr, &drives);
    ASSERT_TRUE(readSettings(files.settingsPath(), settings));
    EXPECT_TRUE(settings.saveExit);
    snapshot.snapshotPath = startupSnapshotPath(settings, files);
    EXPECT_EQ(snapshot.snapshotPath, dir.file("autosave.sm7"));
    second->resetMachine();

    EXPECT_TRUE(snapshot.restoreAtStartup());
    EXPECT_EQ(machineBlocks(second), blocks);
    // The state's disks (none), not the settings'.
    ASSERT_EQ(drives.restores.size(), 1u);
    EXPECT_EQ(drives.restores[0].paths, (std::array<std::string, 2>{}));
    EXPECT_FALSE(settings.saveExit);
    ASSERT_TRUE(writeSettings(files.settingsPath(), settings));
    Settings written;
    ASSERT_TRUE(readSettings(files.settingsPath(), written));
    EXPECT_FALSE(written.saveExit);
}

TEST(SnapshotStartup, WithoutSaveExitTheDrivesAreFilledFromTheirPaths) {
    test::TestMachine machine;
    Settings settings;
    settings.diskA = "/disks/a.1dd";
    settings.diskB = "/disks/b.d88";
    FakeDrives drives;
    const std::string fixedDir;
    SnapshotFile snapshot(*machine.machine, settings, fixedDir, machine.ui, nullptr, &drives);
    snapshot.snapshotPath = "/not/used.sm7";
    EXPECT_FALSE(snapshot.restoreAtStartup());
    EXPECT_EQ(drives.restores,
              (std::vector<FakeDrives::Restore>{
                  {{"/disks/a.1dd", "/disks/b.d88"}, {false, false}, {false, false}}}));
    EXPECT_TRUE(machine.ui.errors.empty());
}

TEST(SnapshotStartup, FailedRestoreLeavesTheDrivesEmptyAndClearsSaveExit) {
    test::TempDir dir;
    test::TestMachine machine;
    Settings settings;
    FakeDrives drives;
    const std::string fixedDir;
    SnapshotFile snapshot(*machine.machine, settings, fixedDir, machine.ui, nullptr, &drives);
    settings.saveExit = true;
    snapshot.snapshotPath = dir.file("gone.sm7");
    EXPECT_FALSE(snapshot.restoreAtStartup());
    EXPECT_EQ(machine.ui.errors, std::vector<std::string>{"ファイルが開けません。"});
    EXPECT_TRUE(drives.restores.empty());
    EXPECT_FALSE(settings.saveExit);
}

} // namespace
} // namespace kivrel

namespace kivrel {
namespace {

// A session: the machine, its disk files and its snapshots together, as a
// front-end has them.
TEST(SnapshotWithDisks, ImageMovedSinceTheSaveAsksForItsFile) {
    test::TempDir dir;
    test::RecordingDialog dialog;
    test::FixedClock clock;
    RecordingUserInterface ui;
    Settings settings;
    SessionServices services;
    services.ui = &ui;
    services.diskDialog = &dialog;
    services.clock = &clock;
    Session session(ProgramFiles::inDirectory(dir.path()), settings, services);
    session.createMachine({0x18, 0xFE}, {}); // JR $
    const std::string image = dir.file("game.1dd");
    writeBytes(image, std::vector<uint8_t>(327680, 0xE5));
    ASSERT_TRUE(session.disks().insert(0, image, false));

    SnapshotFile& snapshot = session.snapshots();
    snapshot.snapshotPath = dir.file("state.sm7");
    ASSERT_TRUE(snapshot.saveSnapshot(false));

    std::filesystem::rename(image, dir.file("moved.1dd"));
    ASSERT_TRUE(snapshot.loadSnapshot(false));
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].drive, 0);
    EXPECT_EQ(dialog.requests[0].proposedName, "game.1dd");
    EXPECT_EQ(session.machine().drive(0).format, DiskFormat::None);
    EXPECT_TRUE(ui.errors.empty());
}

} // namespace
} // namespace kivrel
