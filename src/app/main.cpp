// SPDX-License-Identifier: GPL-3.0-or-later
// kivrel: the desktop program.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "app/commands.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/single_instance.h"
#include "app/window_control.h"
#include "frontend/program_files.h"

namespace {

// SIGINT and SIGTERM close the window as its close box does, so the
// settings are written on the way out.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void closeOnSignals(kivrel::app::Program& program) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [&program] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        program.windowControl().requestClose();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// "--help" and "--version" as the only argument are answered on the
// terminal before any window; every other argument names a disk image or a
// snapshot (a file named so is reached as "./--help").
bool answeredOnTerminal(int argc, char** argv) {
    if (argc != 2) return false;
    const std::string_view argument = argv[1];
    if (argument == "--version") {
        std::printf("Kivrel %s\n", KIVREL_VERSION);
        return true;
    }
    if (argument != "--help" && argument != "-h") return false;
    std::printf("usage: kivrel [DISK_A] [DISK_B] [SNAPSHOT.sm7]\n"
                "Runs Sony SMC-777 software in a window.\n"
                "  DISK_A, DISK_B  disk images (raw 70 or 80 tracks, D88; also in zip or lzh)\n"
                "                  for drives A and B\n"
                "  SNAPSHOT.sm7    a snapshot restored at start-up\n"
                "A running copy is handed the files and brought forward.\n"
                "See kivrel(1).\n");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (answeredOnTerminal(argc, argv)) return 0;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivrel"));
    // The desktop entry's name (io.github.kivrel.Kivrel.desktop, also the
    // AppStream component's ID), by which desktops find the program's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kivrel.Kivrel"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The program speaks Japanese, and so do Qt's own dialogs (the file
    // dialogs, the standard buttons) where Qt's translations are installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    // A file double-clicked in the file manager while the program runs is
    // handed to the running copy, which opens it as a dropped file.
    std::vector<std::string> startFiles;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(argv[i], error);
        startFiles.push_back(error ? std::string(argv[i]) : absolute.string());
    }
    // One copy per user and display: a later start on the same display hands
    // its files over and ends; either way the start may have a line to say.
    kivrel::app::SingleInstance instance;
    const bool first = instance.acquire(startFiles);
    if (!instance.message().empty()) std::fprintf(stderr, "%s\n", instance.message().c_str());
    if (!first) return 0;

    kivrel::app::ProgramOptions options;
    options.files = kivrel::locateProgramFiles(
        kivrel::currentProgramFile(argv[0]),
        kivrel::userDataDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
    for (int i = 1; i < argc; ++i)
        options.arguments.emplace_back(argv[i]);
    options.arguments = kivrel::withFirstStartDisk(options.files, std::move(options.arguments));

    kivrel::app::Program program(std::move(options));
    instance.anotherStart = [&program](const std::vector<std::string>& files) {
        program.commands().anotherStart(files);
    };
    program.closed = [] { QCoreApplication::exit(0); };
    if (!program.start()) return 0;
    closeOnSignals(program);
    const int code = QApplication::exec();
    program.shutdown();
    return code;
}
