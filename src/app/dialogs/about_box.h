// SPDX-License-Identifier: GPL-3.0-or-later
// "バージョン情報": the about box with the program's name and version and an
// icon that runs through four frames five times a second. The frame shown
// next is kept on the owner window, so the animation goes on where it left
// off the next time the box opens.
#pragma once

#include <QDialog>

class QLabel;

namespace kivrel::app {

class AboutBox : public QDialog {
  public:
    static constexpr int kFrames = 4;
    static constexpr int kFrameMilliseconds = 200;

    // builtInRom: the machine runs Kivrel's own ROM, which the box says;
    // exactCpu: the exact processor model runs, which it says too.
    explicit AboutBox(QWidget* parent, bool builtInRom = false, bool exactCpu = false);

    QLabel* iconLabel() const { return icon_; }
    // The frame the next tick shows, 0-3.
    int nextFrame() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void done(int result) override;

  private:
    void setNextFrame(int frame);

    QLabel* icon_ = nullptr;
    int timerId_ = 0;
    int ownFrame_ = 0; // used when there is no owner to keep the frame on
};

} // namespace kivrel::app
