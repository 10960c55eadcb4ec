// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "app/dialogs/app_icons.h"

namespace kivrel::app {

namespace {
// The owner window property that keeps the animation frame between openings.
constexpr const char* kFrameProperty = "kivrelAboutIconFrame";
} // namespace

AboutBox::AboutBox(QWidget* parent, bool builtInRom, bool exactCpu) : QDialog(parent) {
    setWindowTitle(QStringLiteral("バージョン情報"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("control1002"));
    icon_->setFixedSize(32, 32);
    icon_->setPixmap(programIcon().pixmap(32, 32));
    QString about = QStringLiteral("Kivrel Version 0.17\n Sony SMC-777 emulator\n");
    // Kivrel's own ROM runs Kivrel boot disks and a monitor, not the
    // machine's original software: say which ROM the machine has.
    if (builtInRom) about += QStringLiteral(" 内蔵ROM (Kivrel ROM) で動作中\n");
    if (exactCpu) about += QStringLiteral(" Z80: 正確なモデル (NMOS)\n");
    auto* text = new QLabel(about, this);
    text->setObjectName(QStringLiteral("control1001"));
    text->setTextFormat(Qt::PlainText);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ok->setFocus();
}

int AboutBox::nextFrame() const {
    const QWidget* owner = parentWidget();
    if (owner == nullptr) return ownFrame_;
    return owner->window()->property(kFrameProperty).toInt() % kFrames;
}

void AboutBox::setNextFrame(int frame) {
    QWidget* owner = parentWidget();
    if (owner == nullptr)
        ownFrame_ = frame;
    else
        owner->window()->setProperty(kFrameProperty, frame);
}

void AboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    // Centred on the owner (the picture), and the animation starts.
    if (QWidget* owner = parentWidget()) {
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    if (timerId_ == 0) timerId_ = startTimer(kFrameMilliseconds);
}

void AboutBox::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timerId_) {
        QDialog::timerEvent(event);
        return;
    }
    const int frame = nextFrame();
    icon_->setPixmap(aboutIconFrame(frame));
    setNextFrame((frame + 1) % kFrames);
}

void AboutBox::done(int result) {
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
    QDialog::done(result);
}

} // namespace kivrel::app
