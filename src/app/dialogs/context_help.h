// SPDX-License-Identifier: GPL-3.0-or-later
// Context help for dialogs: a control's help text (its What's This text) is
// shown in a popup when F1 is pressed over it or while it has the focus, or
// when it is clicked with the context-help pointer (the title bar's "?" or
// Shift+F1). Controls without a text show nothing.
#pragma once

class QDialog;

namespace kivrel::app {

void installContextHelp(QDialog* dialog);
// Shows the help of the control under the mouse, else of the focused
// control, at the mouse position; returns whether a text was shown.
bool showContextHelp(QDialog* dialog);

} // namespace kivrel::app
