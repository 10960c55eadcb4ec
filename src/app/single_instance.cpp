// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace kivrel::app {

namespace {

// A later start tries this long to reach a copy that holds the lock (it
// may be starting, or ending), and then waits this long for its answer.
constexpr int kReachMilliseconds = 3000;
constexpr int kAnswerMilliseconds = 3000;
constexpr int kRetryMilliseconds = 50;
constexpr int kListenBacklog = 8;
// Out of descriptors, the listener rests this long before it accepts again.
constexpr int kRestMilliseconds = 200;

// A request is a line "forward", then a line "open <path>" per file with the
// path's bytes percent-encoded, so that any byte a file name may hold
// (a newline included) travels unchanged, then a line "end". The running
// copy answers "ok" once it has taken the request.
const char kForwardLine[] = "forward";
const char kOpenPrefix[] = "open ";
const char kEndLine[] = "end";
const char kAnswer[] = "ok\n";
// No start names more files than this, nor longer paths: a request beyond
// it is not one the program sent.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;
constexpr size_t kMaxFiles = 8;

std::string systemError(int error) {
    return std::strerror(error);
}

// What stands at a path, for a message.
std::string describe(const struct stat& status) {
    if (S_ISLNK(status.st_mode)) return "a symbolic link";
    if (S_ISDIR(status.st_mode)) return "a folder";
    if (S_ISREG(status.st_mode)) return "a file";
    if (S_ISFIFO(status.st_mode)) return "a FIFO";
    if (S_ISSOCK(status.st_mode))
        return status.st_uid == ::geteuid() ? "a socket"
                                            : "a socket of user " + std::to_string(status.st_uid);
    return "a device";
}

// Empty when path is a folder (not a link to one) of this user's that
// nobody else may enter or change; otherwise what is wrong with it.
std::string folderProblem(const QByteArray& path) {
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return "cannot be examined (" + systemError(errno) + ")";
    if (!S_ISDIR(status.st_mode)) return "is " + describe(status) + ", not a folder";
    if (status.st_uid != ::geteuid()) return "belongs to user " + std::to_string(status.st_uid);
    if (status.st_mode & 077) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return std::string("may be entered by other users (mode ") + mode + ")";
    }
    return {};
}

// The folder of the socket and the lock: $XDG_RUNTIME_DIR where it is the
// user's alone, else kivrel-<uid> in the temporary folder, made private.
// False with the reason when neither will do.
bool privateFolder(QByteArray& folder, std::string& problem) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && folderProblem(runtime).empty()) {
        folder = runtime;
        return true;
    }
    QByteArray temporary = qgetenv("TMPDIR");
    if (!temporary.startsWith('/')) temporary = "/tmp";
    while (temporary.size() > 1 && temporary.endsWith('/'))
        temporary.chop(1);
    folder = temporary + "/kivrel-" + QByteArray::number(static_cast<qulonglong>(::geteuid()));
    // An existing folder is taken only as it is: whatever made it
    // differently may have put things in it.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) {
        problem = folder.toStdString() + " cannot be made (" + systemError(errno) + ")";
        return false;
    }
    problem = folderProblem(folder);
    if (problem.empty()) return true;
    problem = folder.toStdString() + " " + problem;
    return false;
}

enum class Entry { None, OwnSocket, Foreign };

// What stands at the socket's path: nothing, a socket of this user's, or
// anything else (described in what).
Entry examine(const QByteArray& path, std::string& what) {
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0) {
        if (errno == ENOENT) return Entry::None;
        what = "something that cannot be examined (" + systemError(errno) + ")";
        return Entry::Foreign;
    }
    if (S_ISSOCK(status.st_mode) && status.st_uid == ::geteuid()) return Entry::OwnSocket;
    what = describe(status);
    return Entry::Foreign;
}

bool peerIsThisUser(int descriptor) {
    struct ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::geteuid();
}

bool socketAddress(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()) + 1);
    return true;
}

// Whether a program listens on the socket at path: a connection is made
// and dropped at once, without a byte sent.
bool someoneListens(const QByteArray& path) {
    sockaddr_un address;
    if (!socketAddress(path, address)) return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return false;
    const bool listens =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS;
    ::close(probe);
    return listens;
}

// The display's part of the socket's name: WAYLAND_DISPLAY ("wayland-0"),
// else DISPLAY (":0" and ":0.0" being one display, "display_0"), in plain
// characters; a long or odd name becomes a hash of itself.
QString displayKey() {
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    QByteArray key;
    if (display.isEmpty()) {
        display = qgetenv("DISPLAY");
        const qsizetype colon = display.lastIndexOf(':');
        const qsizetype dot = display.lastIndexOf('.');
        if (colon >= 0 && dot > colon) display.truncate(dot);
        if (display.isEmpty()) return QStringLiteral("nodisplay");
        key = "display";
    }
    for (const char c : display) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        key += plain ? c : '_';
    }
    if (key.size() > 40)
        key = "display-" +
              QCryptographicHash::hash(display, QCryptographicHash::Sha256).toHex().left(16);
    return QString::fromLatin1(key);
}

} // namespace

QString SingleInstance::serverName() {
    return QStringLiteral("Kivrel-%1-%2")
        .arg(static_cast<qulonglong>(::geteuid()))
        .arg(displayKey());
}

QByteArray SingleInstance::encodeRequest(const std::vector<std::string>& files) {
    QByteArray request = QByteArray(kForwardLine) + '\n';
    for (size_t i = 0; i < files.size() && i < kMaxFiles; ++i) {
        const QByteArray path(files[i].data(), static_cast<qsizetype>(files[i].size()));
        request += kOpenPrefix + path.toPercentEncoding() + '\n';
    }
    return request + kEndLine + '\n';
}

bool SingleInstance::decodeRequest(const QByteArray& bytes, std::vector<std::string>& files) {
    files.clear();
    if (bytes.size() > kMaxRequestBytes) return false;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.front() != kForwardLine) return false;
    std::vector<std::string> named;
    bool ended = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty()) continue;
        if (ended) return false; // nothing follows the end
        if (line == kEndLine) {
            ended = true;
            continue;
        }
        if (!line.startsWith(kOpenPrefix) || named.size() == kMaxFiles) return false;
        const QByteArray path = QByteArray::fromPercentEncoding(line.mid(sizeof kOpenPrefix - 1));
        if (path.isEmpty() || path.contains('\0')) return false;
        named.emplace_back(path.constData(), static_cast<size_t>(path.size()));
    }
    files = std::move(named);
    return true;
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    stopListening();
    if (lock_ >= 0) ::close(lock_);
}

bool SingleInstance::alone(const std::string& why) {
    message_ = "kivrel: " + why + "; this start opens a window of its own";
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    return true;
}

bool SingleInstance::acquire(const std::vector<std::string>& files) {
    message_.clear();
    QByteArray folder;
    std::string problem;
    if (!privateFolder(folder, problem)) return alone(problem);
    const QByteArray path = folder + '/' + QFile::encodeName(name_);
    socketPath_ = QFile::decodeName(path);
    sockaddr_un address;
    if (!socketAddress(path, address))
        return alone(path.toStdString() + " is too long for a socket");

    // The lock decides which start is the first; the socket is only how
    // the others reach it.
    const QByteArray lockPath = path + ".lock";
    lock_ = ::open(lockPath.constData(),
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (lock_ < 0) {
        struct stat status {};
        if (::lstat(lockPath.constData(), &status) == 0)
            return alone(lockPath.toStdString() + " is " + describe(status) +
                         ", not this user's lock file of Kivrel");
        return alone(lockPath.toStdString() + " cannot be made (" + systemError(errno) + ")");
    }
    struct stat status {};
    if (::fstat(lock_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        const std::string what = S_ISREG(status.st_mode)
                                     ? "a file of user " + std::to_string(status.st_uid)
                                     : describe(status);
        return alone(lockPath.toStdString() + " is " + what +
                     ", not this user's lock file of Kivrel");
    }

    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) return becomeFirst();
        if (errno != EWOULDBLOCK && errno != EINTR)
            return alone(lockPath.toStdString() + " cannot be locked (" + systemError(errno) + ")");
        std::string why;
        switch (handOver(files, why)) {
        case Handover::Done: {
            ::close(lock_);
            lock_ = -1;
            const size_t n = std::min(files.size(), kMaxFiles);
            message_ = "kivrel: Kivrel already runs on this display; its window was ";
            message_ += n == 0   ? "brought forward"
                        : n == 1 ? "handed 1 file"
                                 : "handed " + std::to_string(n) + " files";
            return false;
        }
        case Handover::NoAnswer:
            return alone("the Kivrel already running on this display does not answer");
        case Handover::NotTrusted: return alone(why);
        case Handover::NotListening: break;
        }
        if (clock.elapsed() > kReachMilliseconds)
            return alone("the Kivrel already running on this display cannot be reached at " +
                         path.toStdString());
        QThread::msleep(kRetryMilliseconds);
    }
}

bool SingleInstance::becomeFirst() {
    const QByteArray path = QFile::encodeName(socketPath_);
    std::string what;
    switch (examine(path, what)) {
    case Entry::Foreign:
        return alone(path.toStdString() + " is " + what + ", not this user's Kivrel socket");
    case Entry::OwnSocket:
        // With the lock free, a socket is one a crashed copy left behind,
        // unless something answers on it.
        if (someoneListens(path))
            return alone("a program that does not hold Kivrel's lock listens on " +
                         path.toStdString());
        ::unlink(path.constData());
        break;
    case Entry::None: break;
    }
    sockaddr_un address;
    socketAddress(path, address);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool bound = false;
    if (listener_ < 0 ||
        !(bound = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                  0) ||
        ::listen(listener_, kListenBacklog) != 0) {
        const int failure = errno;
        if (listener_ >= 0) ::close(listener_);
        if (bound) ::unlink(path.constData());
        listener_ = -1;
        return alone("cannot listen on " + path.toStdString() + " (" + systemError(failure) + ")");
    }
    listening_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(listening_, &QSocketNotifier::activated, this, [this] { acceptConnections(); });
    return true;
}

SingleInstance::Handover SingleInstance::handOver(const std::vector<std::string>& files,
                                                  std::string& why) {
    const QByteArray path = QFile::encodeName(socketPath_);
    std::string what;
    switch (examine(path, what)) {
    case Entry::None: return Handover::NotListening;
    case Entry::Foreign:
        why = path.toStdString() + " is " + what + ", not this user's Kivrel socket";
        return Handover::NotTrusted;
    case Entry::OwnSocket: break;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kRetryMilliseconds * 10)) return Handover::NotListening;
    if (!peerIsThisUser(static_cast<int>(socket.socketDescriptor()))) {
        why = "the program listening on " + path.toStdString() + " is not this user's";
        return Handover::NotTrusted;
    }
    // The answer is awaited in an event loop rather than a blocking wait,
    // so that a first copy in this very thread (as in the tests) answers.
    QByteArray answer;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
        answer += socket.read(16);
        if (answer.size() >= qsizetype(sizeof kAnswer - 1)) loop.quit();
    });
    connect(&socket, &QLocalSocket::disconnected, &loop, [&] {
        answer += socket.read(16);
        loop.quit();
    });
    socket.write(encodeRequest(files));
    socket.flush();
    deadline.start(kAnswerMilliseconds);
    loop.exec();
    return answer.startsWith(kAnswer) ? Handover::Done : Handover::NoAnswer;
}

void SingleInstance::acceptConnections() {
    for (;;) {
        const int descriptor = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory: the connection stays queued,
                // and the listener rests a moment instead of spinning on it.
                // It never stops listening.
                listening_->setEnabled(false);
                QTimer::singleShot(kRestMilliseconds, this, [this] {
                    if (listening_) listening_->setEnabled(true);
                });
            }
            return;
        }
        if (static_cast<int>(served_.size()) >= limits.connections || !peerIsThisUser(descriptor)) {
            ::close(descriptor);
            continue;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete socket;
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    served_.insert(socket);
    // Qt reads no more than a request may hold.
    socket->setReadBufferSize(limits.requestBytes + 1);
    auto received = std::make_shared<QByteArray>();
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this, socket] { finish(socket, false); });
    deadline->start(limits.requestMilliseconds);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
        if (received->size() + socket->bytesAvailable() > limits.requestBytes)
            return finish(socket, false);
        *received += socket->readAll();
        if (!received->endsWith(QByteArray("\n") + kEndLine + '\n')) return;
        std::vector<std::string> files;
        const bool request = decodeRequest(*received, files);
        finish(socket, request);
        if (request && anotherStart) anotherStart(files);
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket, false); });
}

void SingleInstance::finish(QLocalSocket* socket, bool answered) {
    if (served_.erase(socket) == 0) return;
    // The connection's handlers go, and with them the bytes it brought.
    socket->disconnect(this);
    if (answered) {
        socket->write(kAnswer);
        socket->flush();
        socket->disconnectFromServer();
    } else {
        socket->abort();
    }
    socket->deleteLater();
}

void SingleInstance::stopListening() {
    for (QLocalSocket* socket : std::exchange(served_, {})) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    delete listening_;
    listening_ = nullptr;
    if (listener_ < 0) return;
    ::close(listener_);
    listener_ = -1;
    // Removed while the lock is still held, so that it is never a later
    // first copy's socket.
    ::unlink(QFile::encodeName(socketPath_).constData());
}

} // namespace kivrel::app
