// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icons, compiled into the dialogs library: the program icon
// (windows and the about box) and the about box's four animation frames.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace kivrel::app {

QIcon programIcon();
// frame 0-3.
QPixmap aboutIconFrame(int frame);

} // namespace kivrel::app
