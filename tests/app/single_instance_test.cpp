// SPDX-License-Identifier: GPL-3.0-or-later
// One copy per user and display, against what another user or a careless
// program may leave in its way: things planted at its names, folders that
// are not private, other displays, connections that idle, overflow or
// flood, and starts that race each other (real processes: this program
// run again with --start).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/single_instance.h"
#include "support/test_machine.h"

namespace kivrel::app {
namespace {

bool eventually(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Sets an environment variable for the life of the object (unset: null).
class Environment {
  public:
    Environment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Environment() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// A socket of the test's own, bound at path, listening or (a crashed
// program's leftover) not.
class PlantedSocket {
  public:
    PlantedSocket(const std::string& path, bool listening) {
        descriptor_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(::listen(descriptor_, 4), 0);
        }
    }
    ~PlantedSocket() { ::close(descriptor_); }
    // The bytes every connection made to it so far brought.
    std::string received() {
        std::string bytes;
        for (int c; (c = ::accept(descriptor_, nullptr, nullptr)) >= 0; ::close(c)) {
            char buffer[256];
            for (ssize_t n; (n = ::recv(c, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }

  private:
    int descriptor_ = -1;
};

// A client connection made straight to the socket.
int connectTo(const QString& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EAGAIN) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// True once the other end has closed the connection.
bool closedByPeer(int descriptor) {
    char byte;
    const ssize_t n = ::recv(descriptor, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

struct Folders {
    test::TempDir dir;
    std::string runtime = dir.file("run");
    std::string temporary = dir.file("tmp");
    Folders() {
        std::filesystem::create_directory(runtime);
        std::filesystem::create_directory(temporary);
        ::chmod(runtime.c_str(), 0700);
    }
    std::string fallback() const { return temporary + "/kivrel-" + std::to_string(::geteuid()); }
};

// Whatever stands at the names it uses: the start opens a window (acquire
// is true) and says why when it does not listen, and hands nothing to
// anybody.
TEST(SingleInstance, WhatStandsAtItsNamesDecides) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool xdgRuntime; // XDG_RUNTIME_DIR set to the private runtime folder
        std::function<void(const Folders&, const std::string& socket)> plant;
        bool listens;
        std::string says; // part of the message; "" for none
        bool needsRoot = false;
    };
    PlantedSocket* elsewhere = nullptr;
    const auto noPlant = [](const Folders&, const std::string&) {};
    const Case cases[] = {
        {"nothing", true, noPlant, true, ""},
        {"a file at the socket's name", true,
         [](const Folders&, const std::string& s) { std::ofstream(s) << "x"; }, false,
         "is a file, not this user's Kivrel socket"},
        {"a folder at the socket's name", true,
         [](const Folders&, const std::string& s) { std::filesystem::create_directory(s); }, false,
         "is a folder, not this user's Kivrel socket"},
        {"a link to a listening socket", true,
         [&](const Folders& f, const std::string& s) {
             elsewhere = new PlantedSocket(f.dir.file("trap"), true);
             std::filesystem::create_symlink(f.dir.file("trap"), s);
         },
         false, "is a symbolic link, not this user's Kivrel socket"},
        {"a socket listening without the lock", true,
         [&](const Folders&, const std::string& s) { elsewhere = new PlantedSocket(s, true); },
         false, "a program that does not hold Kivrel's lock listens on"},
        {"a socket a crashed copy left", true,
         [&](const Folders&, const std::string& s) { elsewhere = new PlantedSocket(s, false); },
         true, ""},
        {"a link at the lock's name", true,
         [](const Folders& f, const std::string& s) {
             std::filesystem::create_symlink(f.dir.file("elsewhere"), s + ".lock");
         },
         false, ".lock is a symbolic link, not this user's lock file"},
        {"another user's socket", true,
         [&](const Folders&, const std::string& s) {
             elsewhere = new PlantedSocket(s, true);
             ASSERT_EQ(::chown(s.c_str(), 12345, 12345), 0);
         },
         false, "is a socket of user 12345, not this user's Kivrel socket", true},
        {"no runtime folder: one of its own in the temporary folder", false, noPlant, true, ""},
        {"a runtime folder others may enter: the temporary folder's instead", true,
         [](const Folders& f, const std::string&) { ::chmod(f.runtime.c_str(), 0755); }, true, ""},
        {"a link where its temporary folder goes", false,
         [](const Folders& f, const std::string&) {
             std::filesystem::create_directory(f.dir.file("mine"));
             ::chmod(f.dir.file("mine").c_str(), 0700);
             std::filesystem::create_symlink(f.dir.file("mine"), f.fallback());
         },
         false, "is a symbolic link, not a folder"},
        {"a temporary folder others may enter", false,
         [](const Folders& f, const std::string&) {
             std::filesystem::create_directory(f.fallback());
             ::chmod(f.fallback().c_str(), 0777);
         },
         false, "may be entered by other users (mode 0777)"},
        {"another user's temporary folder", false,
         [](const Folders& f, const std::string&) {
             std::filesystem::create_directory(f.fallback());
             ::chmod(f.fallback().c_str(), 0700);
             ASSERT_EQ(::chown(f.fallback().c_str(), 12345, 12345), 0);
         },
         false, "belongs to user 12345", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue; // giving files away needs root
        Folders folders;
        Environment runtime("XDG_RUNTIME_DIR", c.xdgRuntime ? folders.runtime.c_str() : nullptr);
        Environment temporary("TMPDIR", folders.temporary.c_str());
        const QString name = SingleInstance::serverName();
        const std::string inRuntime = folders.runtime + "/" + name.toStdString();
        c.plant(folders, inRuntime);
        std::vector<std::vector<std::string>> handed;
        {
            SingleInstance start(name);
            EXPECT_TRUE(start.acquire({"/home/u/secret.d88"}));
            EXPECT_EQ(start.isListening(), c.listens);
            if (c.says.empty()) {
                EXPECT_EQ(start.message(), "");
            } else {
                EXPECT_TRUE(contains(start.message(), c.says)) << start.message();
                EXPECT_TRUE(contains(start.message(), "this start opens a window of its own"));
            }
            // A listening start is found by the next one, which hands over.
            if (c.listens) {
                start.anotherStart = [&](const std::vector<std::string>& f) {
                    handed.push_back(f);
                };
                SingleInstance next(name);
                EXPECT_FALSE(next.acquire({"/next.d88"}));
                EXPECT_EQ(handed, (std::vector<std::vector<std::string>>{{"/next.d88"}}));
            }
        }
        if (elsewhere) {
            EXPECT_EQ(elsewhere->received(), "");
        }
        delete elsewhere;
        elsewhere = nullptr;
    }
}

TEST(SingleInstance, EachDisplayHasItsOwnCopy) {
    Folders folders;
    Environment runtime("XDG_RUNTIME_DIR", folders.runtime.c_str());
    Environment wayland("WAYLAND_DISPLAY", nullptr);
    std::vector<std::string> handed;
    const auto startOn = [](const char* display) {
        Environment x11("DISPLAY", display);
        return std::make_unique<SingleInstance>();
    };
    auto first = startOn(":1");
    first->anotherStart = [&](const std::vector<std::string>& f) { handed = f; };
    ASSERT_TRUE(first->acquire());
    auto second = startOn(":2");
    EXPECT_TRUE(second->acquire());
    EXPECT_TRUE(second->isListening());
    EXPECT_NE(second->socketPath(), first->socketPath());
    // Screen 0 of display 1 is display 1.
    auto again = startOn(":1.0");
    EXPECT_FALSE(again->acquire({"/a.d88"}));
    EXPECT_EQ(handed, std::vector<std::string>{"/a.d88"});
    {
        Environment session("WAYLAND_DISPLAY", "wayland-1");
        auto onWayland = startOn(":1");
        EXPECT_TRUE(onWayland->acquire());
        EXPECT_TRUE(onWayland->isListening());
    }
}

// Connections that bring no request in time, or too much, are closed; no
// more than a few are served at once, the rest closed at once; and the
// first copy keeps listening through it all.
TEST(SingleInstance, IdleOversizedAndSurplusConnectionsAreClosed) {
    Folders folders;
    Environment runtime("XDG_RUNTIME_DIR", folders.runtime.c_str());
    SingleInstance first;
    first.limits.requestMilliseconds = 1000;
    int requests = 0;
    first.anotherStart = [&](const std::vector<std::string>&) { ++requests; };
    ASSERT_TRUE(first.acquire());

    std::vector<int> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(connectTo(first.socketPath()));
    // The surplus is closed at once, the four served when their time is up.
    ASSERT_TRUE(
        eventually([&] { return std::count_if(idle.begin(), idle.end(), closedByPeer) == 16; }));
    EXPECT_TRUE(eventually([&] { return std::all_of(idle.begin(), idle.end(), closedByPeer); }));

    const int oversized = connectTo(first.socketPath());
    const std::string request = "forward\nopen /" + std::string(20000, 'a') + "\nend\n";
    size_t sent = 0;
    eventually([&] {
        const ssize_t n = ::send(oversized, request.data() + sent, request.size() - sent,
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) sent += static_cast<size_t>(n);
        return sent == request.size() || (n < 0 && errno != EAGAIN);
    });
    EXPECT_TRUE(eventually([&] { return closedByPeer(oversized); }, 500));
    for (const int descriptor : idle)
        ::close(descriptor);
    ::close(oversized);
    EXPECT_EQ(requests, 0);

    SingleInstance later;
    EXPECT_FALSE(later.acquire({"/still/listening.d88"}));
    EXPECT_EQ(requests, 1);
}

// Three starts at the same moment, each a process of its own: one opens
// the window, the other two hand it their files (names with a newline and
// UTF-8 travel unchanged) and say so in one line each.
TEST(SingleInstance, ThreeSimultaneousStartsGiveOneOwner) {
    Folders folders;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folders.runtime));
    const std::vector<std::string> files = {"/disks/one.d88", "/disks/two\nlines.1dd",
                                            "/disks/ゲーム.sm7"};
    std::vector<std::unique_ptr<QProcess>> starts;
    for (const std::string& file : files) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(),
                       {"--start", "2", QString::fromStdString(file)});
        starts.push_back(std::move(process));
    }
    int owners = 0;
    std::string ownerOutput;
    std::vector<std::string> handedBy;
    for (size_t i = 0; i < starts.size(); ++i) {
        QProcess& process = *starts[i];
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 0);
        const std::string out = process.readAllStandardOutput().toStdString();
        const std::string err = process.readAllStandardError().toStdString();
        if (out.rfind("first\n", 0) == 0) {
            ++owners;
            ownerOutput = out;
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(out, "handed\n");
            EXPECT_EQ(err, "kivrel: Kivrel already runs on this display; its window was handed 1 "
                           "file\n");
            handedBy.push_back(files[i]);
        }
    }
    ASSERT_EQ(owners, 1);
    for (const std::string& file : handedBy)
        EXPECT_TRUE(contains(ownerOutput, "got [" + file + "]\n")) << ownerOutput;
}

// One start as the program makes it, for the test above:
//   --start N FILE  prints "first" and the files N later starts hand it,
//                   or "handed"; the start's message goes to standard error.
int runStart(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int expected = std::atoi(argv[2]);
    SingleInstance instance;
    int got = 0;
    instance.anotherStart = [&](const std::vector<std::string>& files) {
        for (const std::string& file : files)
            std::printf("got [%s]\n", file.c_str());
        if (++got == expected) QCoreApplication::quit();
    };
    const bool first = instance.acquire({argv[3]});
    if (!instance.message().empty()) std::fprintf(stderr, "%s\n", instance.message().c_str());
    std::printf(first ? "first\n" : "handed\n");
    std::fflush(stdout);
    if (!first) return 0;
    QTimer::singleShot(15000, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec();
}

} // namespace
} // namespace kivrel::app

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--start") == 0) return kivrel::app::runStart(argc, argv);
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
