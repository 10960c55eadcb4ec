// The host-file layer with files that are not what they seem: FIFOs,
// devices and directories named where a file is expected must fail at
// once, and replacing writes must neither be stopped by temporaries a
// killed program left behind nor leave temporaries of their own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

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

    // A rename that fails (a directory is in the way) removes the temporary.
    const std::string blocked = dir.file("blocked");
    std::filesystem::create_directories(blocked + "/inside");
    ReplacingFileWriter writer;
    ASSERT_TRUE(writer.open(blocked));
    writer.write("x", 1);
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

} // namespace
} // namespace kivrel
