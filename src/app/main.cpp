// kivrel: the desktop program.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "app/main_window.h"
#include "app/program.h"
#include "app/single_instance.h"
#include "config/program_files.h"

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
        program.requestClose();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivrel"));
    // The desktop entry's name, by which desktops find the program's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("kivrel"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The program speaks Japanese, and so do Qt's own dialogs (the file
    // dialogs, the standard buttons) where Qt's translations are installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    kivrel::app::SingleInstance instance;
    if (!instance.acquire()) return 0;

    kivrel::app::ProgramOptions options;
    options.files = kivrel::locateProgramFiles(
        kivrel::currentProgramFile(argv[0]),
        kivrel::userDataDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
    for (int i = 1; i < argc; ++i)
        options.arguments.emplace_back(argv[i]);
    options.arguments = kivrel::withFirstStartDisk(options.files, std::move(options.arguments));

    kivrel::app::Program program(std::move(options));
    instance.anotherStart = [&program] { program.window().bringForward(); };
    program.closed = [] { QCoreApplication::exit(0); };
    if (!program.start()) return 0;
    closeOnSignals(program);
    const int code = QApplication::exec();
    program.shutdown();
    return code;
}
