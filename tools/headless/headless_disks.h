// Disk images named on the kivrel-headless command line: inserted as the
// program's start-up inserts them, with no dialog to ask for a missing one.
#pragma once

#include <string>
#include <vector>

#include "host/disk_file_dialog.h"

namespace kivrel {
class Machine;
class UserInterface;
} // namespace kivrel

namespace kivrel::headless {

// Reports a disk that could not be inserted on standard error instead of
// asking for it.
class StderrDiskFileDialog final : public DiskFileDialog {
public:
    bool chooseDiskFile(const DiskFileRequest& request, DiskFileChoice& choice) override;
};

// The positional arguments that are not snapshots (".sm7") go to drive A,
// then drive B, and the drives are filled as at start-up. A path too long
// for a drive is refused with the error box's message.
void insertStartupDisks(Machine& machine, const std::vector<std::string>& positional,
                        UserInterface& ui);

} // namespace kivrel::headless
