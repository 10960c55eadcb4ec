// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of "キー操作一覧": the keys of the commands as the action set
// binds them, named by their menu and item, and the keys the command
// router handles itself (the lock keys, F7, the Menu key); and the
// commands whose keys the user may change, described the same way.
#pragma once

#include <vector>

#include "app/dialogs/host_keys.h"
#include "app/dialogs/key_help_window.h"

namespace kivrel::app {

class ActionSet;

std::vector<KeyHelpEntry> keyHelpEntries(const ActionSet& actions);
// The commands whose keys the settings sheet lets the user change.
std::vector<HostKeyCommand> hostKeyCommands(const ActionSet& actions);

} // namespace kivrel::app
