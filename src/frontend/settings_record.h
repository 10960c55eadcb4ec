// SPDX-License-Identifier: GPL-3.0-or-later
// What the configuration sheet edits, and how it takes its edits back.
//
// The sheet's controls change the in-memory settings at once. The sheet
// keeps a backup of the settings it can edit, taken when it opens and again
// on Apply; Cancel (or closing the sheet) writes the backup back, undoing
// every change since the sheet opened or since the last Apply, including
// those made in the joystick key dialog.
//
// The joystick button lists show "なし" and then the host joystick's button
// names: list index 0 stores kNoButton (32, one past the 32 button names a
// host joystick can have), index n stores button n - 1. A stored value that
// is not a button of the joystick shows "なし".
#pragma once

#include <cstdint>
#include <string>

#include "frontend/settings.h"

namespace kivrel {

// Every setting except the window position, scale and scaling, the
// remembered directories, the inserted disks, the disk history and the
// state slot, which the sheet never edits and which must survive a Cancel
// as they are.
class SettingsRecord {
  public:
    static SettingsRecord of(const Settings& settings);
    // Writes the record's settings back; the others keep their values.
    void restoreInto(Settings& settings) const;
    // The record's settings compared; the others are ignored.
    bool operator==(const SettingsRecord& other) const;

  private:
    explicit SettingsRecord(const Settings& values) : values_(values) {}
    Settings values_;
};

// The undo rule of one run of the sheet.
class SettingsEdit {
  public:
    // Takes the backup of the settings as they are when the sheet opens.
    explicit SettingsEdit(Settings& settings)
        : settings_(settings), backup_(SettingsRecord::of(settings)) {}

    Settings& settings() { return settings_; }
    // Apply (also part of OK): the edits so far are kept.
    void apply() { backup_ = SettingsRecord::of(settings_); }
    // Cancel: back to the settings at opening or at the last Apply.
    void cancel() { backup_.restoreInto(settings_); }

  private:
    Settings& settings_;
    SettingsRecord backup_;
};

// The button lists of the joystick page (emulated buttons 1 and 2).
namespace joystick_button_list {
inline constexpr int32_t kNoButton = 32;
// The list index showing a stored button number.
int indexOf(int32_t stored, int buttonCount);
// The button number stored for a list index.
int32_t valueOf(int index);
} // namespace joystick_button_list

// The key dialog: key entry 1-4 can be set only when the joystick has at
// least that many buttons.
inline bool keyEntryEnabled(int entry, int buttonCount) {
    return entry <= buttonCount;
}

// The selection of a list of count entries showing value: the value itself
// when it is an entry, else no selection (-1).
inline int listSelection(int32_t value, int count) {
    return value >= 0 && value < count ? value : -1;
}

// The mouse speed label: tenths as "%d.%d" (25 -> "2.5").
std::string mouseSpeedText(int32_t tenths);

} // namespace kivrel
