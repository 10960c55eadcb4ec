// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/app_icons.h"

#include <QString>

namespace kivrel::app {

namespace {
// The 32 x 32 pixel drawings, with copies scaled up without smoothing so
// they stay sharp at larger sizes.
QIcon sharpIcon(const QPixmap& pixmap) {
    QIcon icon(pixmap);
    for (int scale : {2, 4})
        icon.addPixmap(
            pixmap.scaled(pixmap.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return icon;
}
} // namespace

QIcon programIcon() {
    return sharpIcon(QPixmap(QStringLiteral(":/icons/kivrel.png")));
}

QPixmap aboutIconFrame(int frame) {
    return QPixmap(QStringLiteral(":/icons/about%1.png").arg(frame & 3));
}

} // namespace kivrel::app
