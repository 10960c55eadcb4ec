// SPDX-License-Identifier: GPL-3.0-or-later
// The drive indicators on the host display: the floppy controller reports
// every change of a drive's activity (seeking, reading, writing or idle).
#pragma once

namespace kivrel {

class DriveActivityListener {
  public:
    virtual ~DriveActivityListener() = default;
    // drive 0 = A (indicator 0), 1 = B (indicator 1); on while the drive
    // seeks, reads or writes. Called after every activity change, also when
    // the state did not change, so an implementation should only redraw on a
    // real change.
    virtual void driveIndicator(int drive, bool on) = 0;
};

} // namespace kivrel
