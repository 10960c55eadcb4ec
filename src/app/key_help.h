// The rows of "キー操作一覧": the keys of the commands as the action set
// binds them, named by their menu and item, and the keys the command
// router handles itself (the lock keys, F7, the Menu key).
#pragma once

#include <vector>

#include "app/dialogs/key_help_window.h"

namespace kivrel::app {

class ActionSet;

std::vector<KeyHelpEntry> keyHelpEntries(const ActionSet& actions);

} // namespace kivrel::app
