// The floppy drives as snapshot operations see them: whether a transfer is
// under way (a save is refused then) and the re-insertion of the disks a
// loaded floppy block names.
#pragma once

#include "machine/snapshot_file.h"
#include "storage/fdc.h"

namespace kivrel {

class FdcSnapshotDrives final : public SnapshotDrives {
  public:
    explicit FdcSnapshotDrives(Fdc& fdc) : fdc_(fdc) {}
    bool transferActive() override { return fdc_.anyDriveActive(); }
    void restoreDrives(bool useSavedProtect) override {
        fdc_.drives().restoreDrives(useSavedProtect);
    }

  private:
    Fdc& fdc_;
};

} // namespace kivrel
