// SPDX-License-Identifier: GPL-3.0-or-later
// The disk file dialog, as the core needs it: after a disk named by the
// settings, the command line or a snapshot could not be inserted again, the
// user is asked where the image is now.
#pragma once

#include <string>

namespace kivrel {

struct DiskFileRequest {
    int drive = 0; // 0 = A, 1 = B (title "SMCディスクイメージの選択 A:" or "... B:")
    std::string proposedName;   // initial file name
    std::string startDirectory; // StartDir
    int filterIndex = 1;        // FilerIndex: 1 disk images, 2 archives, 3 all files
};

struct DiskFileChoice {
    std::string path;
    bool readOnly = false; // the dialog's read-only check box
    int filterIndex = 1;   // the file type chosen
};

class DiskFileDialog {
  public:
    virtual ~DiskFileDialog() = default;
    // Shows the open-file dialog (existing files only, read-only box shown);
    // false when the user cancelled.
    virtual bool chooseDiskFile(const DiskFileRequest& request, DiskFileChoice& choice) = 0;
};

} // namespace kivrel
