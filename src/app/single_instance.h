// SPDX-License-Identifier: GPL-3.0-or-later
// One copy of the program per user and display. The first start on a
// display holds a lock file and listens on a local socket, both in a
// folder only the user may enter; a later start on the same display finds
// the lock held, hands the running copy the files it was started with (a
// disk image or a snapshot double-clicked in the file manager), asks it to
// bring its window forward, and ends, saying so on standard error. A start
// on another display (another X server, a Wayland session, an ssh -X
// login) opens a window of its own there, where the user can see it.
//
// Nothing at those names is trusted unless it is the user's own: a folder,
// lock file or socket that belongs to someone else, is a link, or is not
// what it should be makes the start say why and open a window of its own,
// without handing anything over. A socket a crashed copy left behind (the
// lock is free, nobody listens) is taken over.
//
// The running copy serves a few connections at once, each for a short
// while and a bounded request; anything beyond is closed at once, so a
// flood of connections neither exhausts its descriptors and memory nor
// stops it listening.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <set>
#include <string>
#include <vector>

class QLocalSocket;
class QSocketNotifier;

namespace kivrel::app {

class SingleInstance : public QObject {
  public:
    struct Limits {
        int connections = 4;                // served at once; more are closed at once
        int requestMilliseconds = 2000;     // a connection's whole request must come within
        qsizetype requestBytes = 16 * 1024; // no start sends more
    };

    // The socket's name: the program's, the user's and the display's (from
    // WAYLAND_DISPLAY, else DISPLAY).
    static QString serverName();

    // name: the socket's name in the user's private folder, which is
    // $XDG_RUNTIME_DIR, or where that is missing or not the user's alone,
    // "kivrel-<uid>" in the temporary folder (made with mode 0700).
    explicit SingleInstance(QString name = serverName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this start opens a window: it is the first on its display
    // (and listens), or it could not trust or reach the running copy
    // (message() says why). False when another copy runs on the display;
    // it has been handed the files and asked to come forward.
    bool acquire(const std::vector<std::string>& files = {});
    // The line the start prints on standard error, without a line end;
    // empty when there is nothing to say.
    const std::string& message() const { return message_; }
    bool isListening() const { return listener_ >= 0; }
    // The socket's path once acquire found the private folder.
    const QString& socketPath() const { return socketPath_; }

    // The first copy: called when a later start asked for the window, with
    // the files that start named (absolute paths, possibly none).
    std::function<void(const std::vector<std::string>& files)> anotherStart;
    // Set before acquire.
    Limits limits;

    // The request a later start sends, and the files the first copy reads
    // from it; decodeRequest is false for bytes that are not a request.
    static QByteArray encodeRequest(const std::vector<std::string>& files);
    static bool decodeRequest(const QByteArray& bytes, std::vector<std::string>& files);

  private:
    enum class Handover { Done, NoAnswer, NotTrusted, NotListening };

    bool becomeFirst();
    Handover handOver(const std::vector<std::string>& files, std::string& why);
    void acceptConnections();
    void serve(QLocalSocket* socket);
    void finish(QLocalSocket* socket, bool answered);
    void stopListening();
    // Runs a window of its own, for the reason given.
    bool alone(const std::string& why);

    QString name_;
    QString socketPath_;
    std::string message_;
    int lock_ = -1;     // the lock file, locked while this copy is the first
    int listener_ = -1; // the listening socket
    QSocketNotifier* listening_ = nullptr;
    std::set<QLocalSocket*> served_;
};

} // namespace kivrel::app
