// SPDX-License-Identifier: GPL-3.0-or-later
// The host-file layer with files that are not what they seem: FIFOs,
// devices and directories named where a file is expected must fail at
// once, and replacing writes must neither be stopped by temporaries a
// killed program left behind nor leave temporaries of their own; links
// and owners of a replaced file stay, and advisory locks follow the file
// under the name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "foundation/host_file.h"
#include "support/test_machine.h"

namespace kivrel {
namespace {

// Code that blocks in open(2) on a FIFO would hang the test run: the alarm
// ends the test program instead, which fails the test.
class HangGuard {
  public:
    HangGuard() { ::alarm(20); }
    ~HangGuard() { ::alarm(0); }
};

std::set<std::string> namesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HostFile, OnlyRegularFilesOpenForReading) {
    HangGuard guard;
    test::TempDir dir;
    const std::string fifo = dir.file("fifo"), folder = dir.file("folder"), file = dir.file("file");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    std::ofstream(file) << "data";
    struct Case {
        std::string path;
        bool opens;
    };
    const Case cases[] = {
        {fifo, false}, {folder, false}, {"/dev/null", false}, {dir.file("missing"), false},
        {file, true},
    };
    for (const Case& c : cases) {
        for (HostFile::Mode mode : {HostFile::Mode::Read, HostFile::Mode::ReadWrite}) {
            if (c.path == "/dev/null" && mode == HostFile::Mode::ReadWrite) continue;
            HostFile f;
            EXPECT_EQ(f.open(c.path, mode), c.opens)
                << c.path << " mode " << static_cast<int>(mode);
        }
        uint8_t buffer[8];
        size_t n = 0;
        EXPECT_EQ(readFilePrefix(c.path, buffer, sizeof buffer, &n), c.opens) << c.path;
    }
    // Creating a file where a FIFO without a reader stands fails at once
    // instead of waiting for a reader.
    HostFile created;
    EXPECT_FALSE(created.open(fifo, HostFile::Mode::Create));
}

TEST(ReplacingFileWriter, TemporariesLeftBehindStopNoWrite) {
    test::TempDir dir;
    const std::string target = dir.file("Kivrel.ini");
    // What killed writes left behind, by every name an older writer tried.
    for (int i = 0; i < 100; ++i)
        std::ofstream(target + ".tmp" + std::to_string(i)) << "stale";
    const std::set<std::string> before = namesIn(dir.path());
    for (const char* text : {"first", "second"}) {
        ReplacingFileWriter writer;
        ASSERT_TRUE(writer.open(target));
        ASSERT_EQ(writer.write(text, std::strlen(text)), std::strlen(text));
        ASSERT_TRUE(writer.commit());
        EXPECT_EQ(readText(target), text);
    }
    std::set<std::string> after = namesIn(dir.path());
    after.erase("Kivrel.ini");
    EXPECT_EQ(after, before);
}

TEST(ReplacingFileWriter, EveryFailureRemovesTheTemporary) {
    test::TempDir dir;
    const std::string target = dir.file("state.sm7");
    std::ofstream(target) << "old";
    {
        // Two writers at once get temporaries of their own; neither is
        // committed, and both temporaries go with them.
        ReplacingFileWriter first, second;
        ASSERT_TRUE(first.open(target));
        ASSERT_TRUE(second.open(target));
        first.write("a", 1);
        second.write("b", 1);
        EXPECT_EQ(namesIn(dir.path()).size(), 3u);
        first.discard();
    }
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"state.sm7"});
    EXPECT_EQ(readText(target), "old");

    // A rename that fails (a directory appeared in the way after the open)
    // removes the temporary.
    const std::string blocked = dir.file("blocked");
    ReplacingFileWriter writer;
    ASSERT_TRUE(writer.open(blocked));
    writer.write("x", 1);
    std::filesystem::create_directories(blocked + "/inside");
    EXPECT_FALSE(writer.commit());
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"blocked", "state.sm7"}));

    // A folder that does not exist gives no temporary at all.
    EXPECT_FALSE(writer.open(dir.file("missing/state.sm7")));
}

TEST(ReplacingFileWriter, AReplacedFileKeepsItsModeAndANewNameIsNeverTakenOver) {
    test::TempDir dir;
    const std::string target = dir.file("Kivrel.ini");
    std::ofstream(target) << "old";
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ReplacingFileWriter writer;
    ASSERT_TRUE(writer.open(target));
    writer.write("new", 3);
    ASSERT_TRUE(writer.commit());
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // Only as a new file: a name taken since the writer opened stays as it is.
    const std::string fresh = dir.file("fresh.img");
    ASSERT_TRUE(writer.open(fresh));
    writer.write("mine", 4);
    std::ofstream(fresh) << "theirs";
    errno = 0;
    EXPECT_FALSE(writer.commitAsNew());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readText(fresh), "theirs");
    std::filesystem::remove(fresh);
    ASSERT_TRUE(writer.open(fresh));
    writer.write("mine", 4);
    EXPECT_TRUE(writer.commitAsNew());
    EXPECT_EQ(readText(fresh), "mine");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"Kivrel.ini", "fresh.img"}));
}

// Every output refuses what is not a regular file, also behind a link: a
// FIFO, a directory, a device. Each stays what it was, and no temporary is
// left beside it.
TEST(ReplacingFileWriter, OnlyARegularFileIsReplacedOrCreatedOver) {
    HangGuard guard;
    test::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_symlink("/dev/null", dir.file("device"));
    std::filesystem::create_symlink("fifo", dir.file("link-to-fifo"));
    for (const char* name : {"fifo", "folder", "device", "link-to-fifo"}) {
        SCOPED_TRACE(name);
        ReplacingFileWriter writer;
        EXPECT_FALSE(writer.open(dir.file(name)));
        HostFile created;
        EXPECT_FALSE(created.open(dir.file(name), HostFile::Mode::Create));
    }
    struct stat status {};
    ASSERT_EQ(::stat(dir.file("fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{"device", "fifo", "folder", "link-to-fifo"}));
}

void replaceWith(const std::string& path, const std::string& text) {
    ReplacingFileWriter writer;
    ASSERT_TRUE(writer.open(path)) << path << ": " << std::strerror(errno);
    ASSERT_EQ(writer.write(text.data(), text.size()), text.size());
    ASSERT_TRUE(writer.commit()) << path << ": " << std::strerror(errno);
}

// A replaced file stays where its names lead: a symbolic link (also a
// chain of them, or one whose file does not exist yet) stays a link and
// its file gets the data; a file with two names is written in place, so
// both names still show the same file.
TEST(ReplacingFileWriter, LinksStayLinks) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("disks"));
    const std::string file = dir.file("disks/game.d88");
    std::ofstream(file) << "old";
    std::filesystem::create_symlink("disks/game.d88", dir.file("relative"));
    std::filesystem::create_symlink(file, dir.file("absolute"));
    std::filesystem::create_symlink("relative", dir.file("chain"));
    std::filesystem::create_symlink("disks/new.d88", dir.file("dangling"));
    for (const char* link : {"relative", "absolute", "chain"}) {
        SCOPED_TRACE(link);
        replaceWith(dir.file(link), std::string("via ") + link);
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link)));
        EXPECT_EQ(readText(file), std::string("via ") + link);
    }
    replaceWith(dir.file("dangling"), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling")));
    EXPECT_EQ(readText(dir.file("disks/new.d88")), "new");

    // Two names of one file: after a longer and a shorter write both names
    // still lead to the one file, which holds exactly the data.
    ASSERT_EQ(::link(file.c_str(), dir.file("second-name").c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    for (const std::string& text : {std::string(100000, 'L'), std::string("short")}) {
        replaceWith(dir.file("second-name"), text);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(readText(file), text);
    }
    EXPECT_EQ(namesIn(dir.file("disks")), (std::set<std::string>{"game.d88", "new.d88"}));
}

// Owners and the system's rule for links in shared folders need root (or
// the right to give files away) to be set up.
TEST(ReplacingFileWriter, OwnerGroupAndModeStay) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    test::TempDir dir;
    const std::string file = dir.file("disk.1dd");
    std::ofstream(file) << "old";
    ASSERT_EQ(::chown(file.c_str(), 12345, 23456), 0);
    ASSERT_EQ(::chmod(file.c_str(), 02640), 0);
    replaceWith(file, "new");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 12345u);
    EXPECT_EQ(status.st_gid, 23456u);
    EXPECT_EQ(status.st_mode & 07777, 02640u);
    EXPECT_EQ(readText(file), "new");

    // Another user (a child process that became user 12345) replaces a
    // file of user 23456 it may write: written in place, the file keeps its
    // owner. One it may not write is replaced, and becomes the writer's.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string common = dir.file("common");
    std::filesystem::create_directory(common);
    ASSERT_EQ(::chmod(common.c_str(), 0777), 0);
    for (const mode_t mode : {0666, 0644}) {
        const std::string shared = common + "/shared.d88";
        std::filesystem::remove(shared);
        std::ofstream(shared) << "theirs";
        ASSERT_EQ(::chown(shared.c_str(), 23456, 23456), 0);
        ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ReplacingFileWriter other;
            const bool written = ::setgid(12345) == 0 && ::setuid(12345) == 0 &&
                                 other.open(shared) && other.write("mine", 4) == 4 &&
                                 other.commit();
            ::_exit(written ? 0 : 1);
        }
        int exitStatus = -1;
        ASSERT_EQ(::waitpid(child, &exitStatus, 0), child);
        EXPECT_EQ(exitStatus, 0) << std::oct << mode;
        EXPECT_EQ(readText(shared), "mine");
        ASSERT_EQ(::stat(shared.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, mode == 0666 ? 23456u : 12345u) << std::oct << mode;
    }

    // In a sticky folder everyone may write, a link someone else put there
    // is not followed.
    const std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string planted = shared + "/out.bmp";
    std::filesystem::create_symlink(file, planted);
    ASSERT_EQ(::lchown(planted.c_str(), 12345, 12345), 0);
    ReplacingFileWriter writer;
    errno = 0;
    EXPECT_FALSE(writer.open(planted));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(readText(file), "new");
}

// Temporaries of the writer's pattern beside the file, older than a day,
// go at its next write; younger ones, other names and non-files stay.
TEST(ReplacingFileWriter, TemporariesOlderThanADayAreRemovedAtTheNextWrite) {
    test::TempDir dir;
    const std::string target = dir.file("Kivrel.ini");
    const auto make = [&](const std::string& name, bool old) {
        std::ofstream(dir.file(name)) << "left";
        if (!old) return;
        const struct timeval twoDaysAgo[2] = {{::time(nullptr) - 2 * 86400, 0},
                                              {::time(nullptr) - 2 * 86400, 0}};
        ASSERT_EQ(::utimes(dir.file(name).c_str(), twoDaysAgo), 0);
    };
    make("Kivrel.ini.tmpab12cd34", true);  // removed
    make("Kivrel.ini.tmpzz99zz99", false); // a write going on elsewhere
    make("Kivrel.ini.tmpAB12CD34", true);  // not the writer's letters
    make("Kivrel.ini.tmpab12cd3", true);   // seven letters
    make("Other.ini.tmpab12cd34", true);   // another file's
    std::filesystem::create_directory(dir.file("Kivrel.ini.tmpdirector"));
    replaceWith(target, "settings");
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{"Kivrel.ini", "Kivrel.ini.tmpzz99zz99",
                                     "Kivrel.ini.tmpAB12CD34", "Kivrel.ini.tmpab12cd3",
                                     "Other.ini.tmpab12cd34", "Kivrel.ini.tmpdirector"}));
}

TEST(FileLock, OneHolderAtATimeAndTheLockFollowsTheName) {
    test::TempDir dir;
    const std::string image = dir.file("disk.1dd");
    std::ofstream(image) << "v1";
    FileLock first, second;
    ASSERT_TRUE(first.acquire(image, LockWait::No));
    errno = 0;
    EXPECT_FALSE(second.acquire(image, LockWait::No));
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_FALSE(second.acquireWithin(image, std::chrono::milliseconds(60)));
    EXPECT_EQ(errno, EWOULDBLOCK);
    // The emulator's kind of holder: a lock on its own open file.
    HostFile inserted;
    ASSERT_TRUE(inserted.open(image, HostFile::Mode::ReadWrite));
    EXPECT_FALSE(lockDescriptor(inserted.descriptor(), LockWait::No));
    first.release();
    ASSERT_TRUE(lockDescriptor(inserted.descriptor(), LockWait::No));
    EXPECT_FALSE(second.acquire(image, LockWait::No));
    unlockDescriptor(inserted.descriptor());
    inserted.close();

    // A waiting program opened the file before the holder replaced it: it
    // ends up holding the new file under the name, not the replaced one.
    ASSERT_TRUE(first.acquire(image, LockWait::No));
    bool waited = false;
    std::thread waiter([&] { waited = second.acquire(image, LockWait::Yes); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    replaceWith(image, "v2");
    first.release();
    waiter.join();
    ASSERT_TRUE(waited);
    EXPECT_FALSE(first.acquire(image, LockWait::No));
    second.release();
    EXPECT_TRUE(first.acquire(image, LockWait::No));
    EXPECT_FALSE(FileLock().acquire(dir.file("missing"), LockWait::No));
    EXPECT_FALSE(FileLock().acquire(dir.path(), LockWait::No));
}

} // namespace
} // namespace kivrel
