// SPDX-License-Identifier: GPL-3.0-or-later
// Disks named by snapshots: one's own snapshots insert their disks as they
// were saved; a snapshot this program did not save cannot get a file
// written, as its disks come back write-protected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frontend/session.h"
#include "frontend/snapshot_file.h"
#include "frontend/trusted_disks.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

using Paths = std::vector<std::string>;

TEST(TrustedDisks, RecordFileLines) {
    const std::string longest = "/" + std::string(4095, 'x');
    struct Case {
        std::string text;
        Paths paths;
    };
    const Case cases[] = {
        {"", {}},
        {"/a.1dd\n/b.img\n", {"/a.1dd", "/b.img"}},
        {"/a.1dd", {"/a.1dd"}},                        // no final line feed
        {"\n\n/a.1dd\n\n", {"/a.1dd"}},                // empty lines
        {"/a.1dd\n/a.1dd\n/b\n", {"/a.1dd", "/b"}},    // repeats
        {"/a.1dd\r\n/b\n", {"/b"}},                    // a carriage return is no path
        {longest + "\n" + longest + "y\n", {longest}}, // longer than a drive takes
        {std::string("/a\0b\n/c\n", 8), {"/c"}},       // NUL inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseTrustedDisks(c.text), c.paths) << c.text;
        EXPECT_EQ(parseTrustedDisks(trustedDisksText(c.paths)), c.paths) << c.text;
    }
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "/d" + std::to_string(i) + "\n";
    const Paths first = parseTrustedDisks(many);
    ASSERT_EQ(first.size(), kMaxTrustedDisks);
    EXPECT_EQ(first.back(), "/d" + std::to_string(kMaxTrustedDisks - 1));
}

TEST(TrustedDisks, NewestFirstWithoutRepeatsUpToTheLimit) {
    test::TempDir dir;
    TrustedDisks record;
    record.setRecordFile(dir.file(kTrustedDisksFileName));
    for (int i = 0; i < 70; ++i)
        ASSERT_TRUE(record.add({"/d" + std::to_string(i), ""}));
    ASSERT_TRUE(record.add({"/d65", "/d3"}));
    std::ifstream in(dir.file(kTrustedDisksFileName), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Paths paths = parseTrustedDisks(text);
    ASSERT_EQ(paths.size(), kMaxTrustedDisks);
    EXPECT_EQ(Paths(paths.begin(), paths.begin() + 3), (Paths{"/d65", "/d3", "/d69"}));
    // Another record of the same file sees them; one without a file only
    // what it recorded itself.
    TrustedDisks other;
    other.setRecordFile(dir.file(kTrustedDisksFileName));
    EXPECT_TRUE(other.contains("/d3"));
    EXPECT_FALSE(other.contains("/d0"));
    TrustedDisks memoryOnly;
    EXPECT_FALSE(memoryOnly.contains("/d3"));
    EXPECT_TRUE(memoryOnly.add({"/d3"}));
    EXPECT_TRUE(memoryOnly.contains("/d3"));
}

// A session with its fixed-name files in a folder, running a machine that
// does nothing.
struct DiskMachine {
    explicit DiskMachine(const std::string& folder)
        : session(ProgramFiles::inDirectory(folder), settings, services()) {
        session.createMachine({0x18, 0xFE}, {}); // JR $
    }
    SessionServices services() {
        SessionServices s;
        s.ui = &ui;
        s.clock = &clock;
        return s;
    }
    DriveStatus driveA() { return session.machine().drive(0); }
    SnapshotFile& snapshots() { return session.snapshots(); }

    RecordingUserInterface ui;
    test::FixedClock clock;
    Settings settings;
    Session session;
};

TEST(TrustedDisks, OnlyDisksOfOwnSnapshotsComeBackWritable) {
    test::TempDir home, elsewhere;
    const std::string image = home.file("game.1dd");
    const std::string snapshot = home.file("state.sm7");
    std::ofstream(image, std::ios::binary) << std::string(327680, '\0');
    {
        DiskMachine saver(home.path());
        ASSERT_TRUE(saver.session.disks().insert(0, image, false));
        saver.snapshots().snapshotPath = snapshot;
        ASSERT_TRUE(saver.snapshots().saveSnapshot(false));
    }
    struct Case {
        const char* what;
        std::string folder; // of the loading program's fixed-name files
        bool recordRemoved;
        bool writable;
    };
    const Case cases[] = {
        {"saved here", home.path(), false, true},
        {"saved by another installation", elsewhere.path(), false, false},
        {"saved here, record lost", home.path(), true, false},
    };
    for (const Case& c : cases) {
        if (c.recordRemoved) std::filesystem::remove(home.file(kTrustedDisksFileName));
        DiskMachine loader(c.folder);
        loader.snapshots().snapshotPath = snapshot;
        ASSERT_TRUE(loader.snapshots().loadSnapshot(false)) << c.what;
        ASSERT_EQ(loader.driveA().format, DiskFormat::Raw80) << c.what;
        EXPECT_EQ(loader.driveA().name, image) << c.what;
        EXPECT_EQ(loader.driveA().userProtect, !c.writable) << c.what;
        EXPECT_EQ(loader.driveA().writeProtected, !c.writable) << c.what;
        EXPECT_TRUE(loader.ui.errors.empty()) << c.what;
    }

    // Without a folder for the record, a run still knows its own snapshots.
    DiskMachine unplaced("");
    ASSERT_TRUE(unplaced.session.disks().insert(0, image, false));
    unplaced.snapshots().snapshotPath = elsewhere.file("own.sm7");
    ASSERT_TRUE(unplaced.snapshots().saveSnapshot(false));
    unplaced.session.disks().eject(0);
    ASSERT_TRUE(unplaced.snapshots().loadSnapshot(false));
    EXPECT_FALSE(unplaced.driveA().userProtect);
    EXPECT_FALSE(unplaced.driveA().writeProtected);
}

} // namespace
} // namespace kivrel
