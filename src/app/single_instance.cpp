#include "app/single_instance.h"

#include <QLocalSocket>
#include <unistd.h>

namespace kivrel::app {

namespace {
constexpr int kConnectMilliseconds = 1000;
const char kForwardRequest[] = "forward\n";
} // namespace

QString SingleInstance::serverName() {
    return QStringLiteral("Kivrel-%1").arg(static_cast<qulonglong>(::getuid()));
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    // Only this user may connect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->readAll().startsWith("forward")) return;
                if (anotherStart) anotherStart();
            });
        }
    });
}

SingleInstance::~SingleInstance() {
    server_.close();
}

bool SingleInstance::acquire() {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(kConnectMilliseconds)) {
        probe.write(kForwardRequest);
        probe.waitForBytesWritten(kConnectMilliseconds);
        probe.disconnectFromServer();
        return false;
    }
    if (server_.listen(name_)) return true;
    // Nobody answered: the socket is a leftover of a copy that ended abnormally.
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

} // namespace kivrel::app
