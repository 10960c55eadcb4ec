// The menus of the main window: the menu bar with its seven pop-ups, the
// full pop-up (the same seven pop-ups, used in full screen) and the short
// pop-up (right click). Every command has one action, shared by every menu
// it appears in, so check marks and enabled states agree everywhere.
#pragma once

#include <QObject>
#include <QString>
#include <map>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace kivrel::app {

class MenuSet : public QObject {
    Q_OBJECT
  public:
    explicit MenuSet(QWidget* owner);

    void populateMenuBar(QMenuBar* bar);

    QAction* action(int id) const;
    void setChecked(int id, bool checked);
    void setEnabled(int id, bool enabled);
    void setText(int id, const QString& text);

    QMenu* shortPopup() const { return shortPopup_; }
    QMenu* fullPopup() const { return fullPopup_; }
    QMenu* driveMenu(int drive) const { return drive == 0 ? driveA_ : driveB_; }
    // Every menu whose opening pauses the emulation.
    QList<QMenu*> allMenus() const;

  Q_SIGNALS:
    void command(int id);

  private:
    QAction* add(QMenu* menu, int id, const QString& text, bool checkable = false);
    void addSpeedItems(QMenu* menu);

    QWidget* owner_;
    std::map<int, QAction*> actions_;
    QMenu* system_ = nullptr;
    QMenu* driveA_ = nullptr;
    QMenu* driveB_ = nullptr;
    QMenu* display_ = nullptr;
    QMenu* device_ = nullptr;
    QMenu* other_ = nullptr;
    QMenu* help_ = nullptr;
    QMenu* joystick1_ = nullptr;
    QMenu* joystick2_ = nullptr;
    QMenu* speedShort_ = nullptr;
    QMenu* windowScale_ = nullptr;
    QMenu* shortPopup_ = nullptr;
    QMenu* fullPopup_ = nullptr;
    QMenu* fullInner_ = nullptr;
};

} // namespace kivrel::app
