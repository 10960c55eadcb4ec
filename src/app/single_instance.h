// One copy of the program per user: the first start listens on a local
// socket named for the program and the user; a later start finds it,
// asks the first copy to bring its window forward, and ends without
// touching anything else. A socket left behind by a copy that crashed is
// taken over.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

namespace kivrel::app {

class SingleInstance : public QObject {
  public:
    // The socket's name: the program's name and the user's.
    static QString serverName();

    explicit SingleInstance(QString name = serverName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True for the first copy, which then listens. False when another copy
    // runs; it has been asked to come forward.
    bool acquire();
    // The first copy: called when a later start asked for the window.
    std::function<void()> anotherStart;

  private:
    QString name_;
    QLocalServer server_;
};

} // namespace kivrel::app
