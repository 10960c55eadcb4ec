// SPDX-License-Identifier: GPL-3.0-or-later
#include "headless_disks.h"

#include <cstdio>

namespace kivrel::headless {

bool StderrDiskFileDialog::chooseDiskFile(const DiskFileRequest& request, DiskFileChoice&) {
    std::fprintf(stderr, "kivrel-headless: drive %c: cannot insert %s\n",
                 request.drive == 0 ? 'A' : 'B', request.proposedName.c_str());
    return false;
}

} // namespace kivrel::headless
