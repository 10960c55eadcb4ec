// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/context_help.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QKeySequence>
#include <QShortcut>
#include <QWhatsThis>

namespace kivrel::app {

namespace {
QWidget* controlWithHelp(QDialog* dialog, QWidget* candidate) {
    if (candidate == nullptr || candidate->whatsThis().isEmpty()) return nullptr;
    if (candidate != dialog && !dialog->isAncestorOf(candidate)) return nullptr;
    return candidate->isVisible() ? candidate : nullptr;
}
} // namespace

bool showContextHelp(QDialog* dialog) {
    const QPoint mouse = QCursor::pos();
    QWidget* control = controlWithHelp(dialog, QApplication::widgetAt(mouse));
    if (control == nullptr) control = controlWithHelp(dialog, dialog->focusWidget());
    if (control == nullptr) return false;
    QWhatsThis::showText(mouse, control->whatsThis(), control);
    return true;
}

void installContextHelp(QDialog* dialog) {
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
    QObject::connect(help, &QShortcut::activated, dialog, [dialog] { showContextHelp(dialog); });
    auto* pointer = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), dialog);
    QObject::connect(pointer, &QShortcut::activated, dialog,
                     [] { QWhatsThis::enterWhatsThisMode(); });
}

} // namespace kivrel::app
