#include "app/single_instance.h"

#include <QLocalSocket>
#include <memory>
#include <unistd.h>

namespace kivrel::app {

namespace {
constexpr int kConnectMilliseconds = 1000;
// A request is a line "forward", then a line "open <path>" per file with the
// path's bytes percent-encoded, so that any byte a file name may hold
// (a newline included) travels unchanged.
const char kForwardLine[] = "forward";
const char kOpenPrefix[] = "open ";
// No start names more files than this, nor longer paths: a request beyond
// it is not one the program sent.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;
constexpr size_t kMaxFiles = 8;
} // namespace

QString SingleInstance::serverName() {
    return QStringLiteral("Kivrel-%1").arg(static_cast<qulonglong>(::getuid()));
}

QByteArray SingleInstance::encodeRequest(const std::vector<std::string>& files) {
    QByteArray request = QByteArray(kForwardLine) + '\n';
    for (size_t i = 0; i < files.size() && i < kMaxFiles; ++i) {
        const QByteArray path(files[i].data(), static_cast<qsizetype>(files[i].size()));
        request += kOpenPrefix + path.toPercentEncoding() + '\n';
    }
    return request;
}

bool SingleInstance::decodeRequest(const QByteArray& bytes, std::vector<std::string>& files) {
    files.clear();
    if (bytes.size() > kMaxRequestBytes) return false;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.front() != kForwardLine) return false;
    std::vector<std::string> named;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty()) continue;
        if (!line.startsWith(kOpenPrefix) || named.size() == kMaxFiles) return false;
        const QByteArray path = QByteArray::fromPercentEncoding(line.mid(sizeof kOpenPrefix - 1));
        if (path.isEmpty() || path.contains('\0')) return false;
        named.emplace_back(path.constData(), static_cast<size_t>(path.size()));
    }
    files = std::move(named);
    return true;
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    // Only this user may connect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            // The request is complete when the later start hangs up.
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [socket, received] {
                *received += socket->readAll();
                if (received->size() > kMaxRequestBytes) socket->abort();
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
                *received += socket->readAll();
                socket->deleteLater();
                std::vector<std::string> files;
                if (decodeRequest(*received, files) && anotherStart) anotherStart(files);
            });
        }
    });
}

SingleInstance::~SingleInstance() {
    server_.close();
}

bool SingleInstance::acquire(const std::vector<std::string>& files) {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(kConnectMilliseconds)) {
        probe.write(encodeRequest(files));
        probe.waitForBytesWritten(kConnectMilliseconds);
        probe.disconnectFromServer();
        if (probe.state() != QLocalSocket::UnconnectedState)
            probe.waitForDisconnected(kConnectMilliseconds);
        return false;
    }
    if (server_.listen(name_)) return true;
    // Nobody answered: the socket is a leftover of a copy that ended abnormally.
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

} // namespace kivrel::app
