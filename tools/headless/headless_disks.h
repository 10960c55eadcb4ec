// SPDX-License-Identifier: GPL-3.0-or-later
// The disk file dialog of kivrel-headless: there is nobody to ask for a
// disk that could not be inserted at start-up, so it is reported instead.
#pragma once

#include "frontend/disk_file_dialog.h"

namespace kivrel::headless {

// Reports a disk that could not be inserted on standard error instead of
// asking for it.
class StderrDiskFileDialog final : public DiskFileDialog {
  public:
    bool chooseDiskFile(const DiskFileRequest& request, DiskFileChoice& choice) override;
};

} // namespace kivrel::headless
