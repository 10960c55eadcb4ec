// One copy of the program per user: the first start listens on a local
// socket named for the program and the user; a later start finds it,
// hands it the files it was started with (a disk image or a snapshot
// double-clicked in the file manager), asks it to bring its window forward,
// and ends without touching anything else. A socket left behind by a copy
// that crashed is taken over.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace kivrel::app {

class SingleInstance : public QObject {
  public:
    // The socket's name: the program's name and the user's.
    static QString serverName();

    explicit SingleInstance(QString name = serverName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True for the first copy, which then listens. False when another copy
    // runs; it has been handed the files and asked to come forward.
    bool acquire(const std::vector<std::string>& files = {});
    // The first copy: called when a later start asked for the window, with
    // the files that start named (absolute paths, possibly none).
    std::function<void(const std::vector<std::string>& files)> anotherStart;

    // The request a later start sends, and the files the first copy reads
    // from it; decodeRequest is false for bytes that are not a request.
    static QByteArray encodeRequest(const std::vector<std::string>& files);
    static bool decodeRequest(const QByteArray& bytes, std::vector<std::string>& files);

  private:
    QString name_;
    QLocalServer server_;
};

} // namespace kivrel::app
