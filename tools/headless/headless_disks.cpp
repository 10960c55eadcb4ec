#include "headless_disks.h"

#include <cstdio>

#include "core/machine.h"

namespace kivrel::headless {

namespace {
bool isSnapshotPath(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".sm7";
}
} // namespace

bool StderrDiskFileDialog::chooseDiskFile(const DiskFileRequest& request, DiskFileChoice&) {
    std::fprintf(stderr, "kivrel-headless: drive %c: cannot insert %s\n",
                 request.drive == 0 ? 'A' : 'B', request.proposedName.c_str());
    return false;
}

void insertStartupDisks(Machine& machine, const std::vector<std::string>& positional,
                        UserInterface& ui) {
    DiskDrives& drives = machine.fdc.drives();
    int drive = 0;
    for (const std::string& path : positional) {
        if (path.empty() || isSnapshotPath(path)) continue;
        if (drive > 1) break;
        if (!drives.setImagePath(drive, path)) {
            ui.showError(disk::kBadFileMessage);
            drives.setImagePath(drive, "");
        }
        ++drive;
    }
    drives.restoreDrives(false);
}

} // namespace kivrel::headless
