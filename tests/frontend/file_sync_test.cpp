// SPDX-License-Identifier: GPL-3.0-or-later
// Writes that survive a power cut: which files the program syncs, and
// when. This test program defines fsync and rename itself, so the calls of
// the host-file layer (linked into it) are recorded before they go to the
// system. Replacing writes must sync the new file before the rename and
// the folder after it; disk images are synced when a drive's last sync is
// a second old, and when the disk leaves the drive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frontend/session.h"
#include "frontend/settings_file.h"
#include "frontend/snapshot_file.h"
#include "support/test_machine.h"

namespace {

// The calls recorded while a test listens. A process-wide list is the only
// place a replaced C library function can reach.
std::vector<std::string>* recordedCalls = nullptr;

std::string pathOfDescriptor(int descriptor) {
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("?");
}

} // namespace

extern "C" int fsync(int descriptor) {
    if (recordedCalls) recordedCalls->push_back("fsync " + pathOfDescriptor(descriptor));
    return static_cast<int>(::syscall(SYS_fsync, descriptor));
}

extern "C" int rename(const char* from, const char* to) {
    if (recordedCalls) recordedCalls->push_back(std::string("rename ") + from + " " + to);
    return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace kivrel {
namespace {

class SyncCalls {
  public:
    SyncCalls() { recordedCalls = &calls_; }
    ~SyncCalls() { recordedCalls = nullptr; }
    // The calls since the last take.
    std::vector<std::string> take() { return std::exchange(calls_, {}); }

  private:
    std::vector<std::string> calls_;
};

// The real path of a test folder (the system's temporary folder may be
// reached through a link), with its trailing separator.
std::string realFolder(const test::TempDir& dir) {
    return std::filesystem::canonical(dir.path()).string() + "/";
}

// A session with its fixed-name files in a folder, on a fixed clock.
struct SessionRig {
    explicit SessionRig(const std::string& folder)
        : session(ProgramFiles::inDirectory(folder), settings, services()) {
        session.createMachine({0x18, 0xFE}, {}); // JR $
    }
    SessionServices services() {
        SessionServices s;
        s.clock = &clock;
        return s;
    }
    // The drives behind the machine's interface, where the controller writes.
    DiskDrives& drives() { return MachineCoreAccess::core(session.machine()).fdc.drives(); }

    test::FixedClock clock;
    Settings settings;
    Session session;
};

// fsync of a temporary beside target, its rename over target, fsync of the folder.
void expectSyncedReplace(const std::vector<std::string>& calls, const std::string& folder,
                         const std::string& name) {
    ASSERT_EQ(calls.size(), 3u) << name;
    const std::string temporary = folder + name + ".tmp";
    EXPECT_EQ(calls[0].rfind("fsync " + temporary, 0), 0u) << calls[0];
    const std::string synced = calls[0].substr(6);
    EXPECT_EQ(calls[1], "rename " + synced + " " + folder + name);
    EXPECT_EQ(calls[2], "fsync " + folder.substr(0, folder.size() - 1));
}

TEST(FileSync, ReplacingWritesSyncTheFileBeforeTheRenameAndTheFolderAfter) {
    test::TempDir dir;
    const std::string folder = realFolder(dir);
    SessionRig rig(folder);
    SnapshotFile& snapshots = rig.session.snapshots();
    snapshots.snapshotPath = folder + "state.sm7";
    const std::string image = folder + "disk.1dd";
    std::ofstream(image, std::ios::binary) << std::string(327680, '\0');
    ASSERT_TRUE(rig.session.disks().insert(0, image, false));

    SyncCalls calls;
    ASSERT_TRUE(writeSettings(folder + "Kivrel.ini", Settings{}));
    expectSyncedReplace(calls.take(), folder, "Kivrel.ini");

    // The snapshot, then the record of the disks it names.
    ASSERT_TRUE(snapshots.saveSnapshot(false));
    const std::vector<std::string> saved = calls.take();
    ASSERT_EQ(saved.size(), 6u);
    expectSyncedReplace({saved.begin(), saved.begin() + 3}, folder, "state.sm7");
    expectSyncedReplace({saved.begin() + 3, saved.end()}, folder, kTrustedDisksFileName);
}

TEST(FileSync, DiskWritesAreSyncedOnceASecondAndWhenTheDiskLeaves) {
    test::TempDir dir;
    const std::string folder = realFolder(dir);
    const std::string image = folder + "disk.1dd";
    std::ofstream(image, std::ios::binary) << std::string(327680, '\0');
    auto rig = std::make_unique<SessionRig>(folder);
    DiskFiles& disks = rig->session.disks();
    DiskDrives& drives = rig->drives();
    uint32_t& now = rig->clock.milliseconds;
    const uint8_t sector[256] = {1, 2, 3};
    const std::vector<std::string> none;
    const std::vector<std::string> imageSynced{"fsync " + image};

    SyncCalls calls;
    ASSERT_TRUE(disks.insert(0, image, false));
    EXPECT_EQ(calls.take(), none);
    struct Step {
        uint32_t at;
        const char* action; // "write", "frame" or "eject"
        bool synced;
    };
    const Step steps[] = {
        {10000, "write", true},  // the first write is synced at once
        {10000, "write", false}, // then one sync a second at most
        {10500, "frame", false}, {10999, "write", false},
        {11000, "frame", true},  // the frame after a second syncs what waits
        {11000, "frame", false}, // nothing waits any more
        {11100, "write", false}, {11100, "eject", true}, // the disk leaves the drive
        {11100, "eject", false},
    };
    for (const Step& step : steps) {
        now = step.at;
        if (std::string(step.action) == "write") {
            EXPECT_TRUE(drives.writeImageRange(0, 4096, sector, sizeof sector));
        } else if (std::string(step.action) == "frame") {
            rig->session.runFrame();
        } else {
            disks.eject(0);
        }
        EXPECT_EQ(calls.take(), step.synced ? imageSynced : none)
            << step.action << " at " << step.at;
    }

    // Another disk inserted, and the program's end.
    ASSERT_TRUE(disks.insert(0, image, false));
    now = 20000;
    drives.writeImageRange(0, 0, sector, sizeof sector);
    drives.writeImageRange(0, 0, sector, sizeof sector);
    EXPECT_EQ(calls.take(), imageSynced);
    const std::string other = folder + "other.1dd";
    std::ofstream(other, std::ios::binary) << std::string(286720, '\0');
    ASSERT_TRUE(disks.insert(0, other, false));
    EXPECT_EQ(calls.take(), imageSynced);
    drives.writeImageRange(0, 0, sector, sizeof sector);
    drives.writeImageRange(0, 0, sector, sizeof sector);
    calls.take();
    rig.reset();
    EXPECT_EQ(calls.take(), std::vector<std::string>{"fsync " + other});
}

} // namespace
} // namespace kivrel
