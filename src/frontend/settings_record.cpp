// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/settings_record.h"

#include <cstdio>
#include <utility>

namespace kivrel {

namespace {
// Puts the settings outside the record from `from` into `to`.
void keepOutsideRecord(const Settings& from, Settings& to) {
    to.winPosX = from.winPosX;
    to.winPosY = from.winPosY;
    to.startDir = from.startDir;
    to.statusDir = from.statusDir;
    to.bitmapDir = from.bitmapDir;
    to.diskA = from.diskA;
    to.diskB = from.diskB;
    to.lastDisk = from.lastDisk;
    to.lastDiskTitle = from.lastDiskTitle;
    to.windowScale = from.windowScale;
    to.aspectScale = from.aspectScale;
    to.stateSlot = from.stateSlot;
}
} // namespace

SettingsRecord SettingsRecord::of(const Settings& settings) {
    // Holding a whole copy keeps every setting in the record that is not
    // explicitly left out, so a setting added later is undone as well.
    Settings values = settings;
    keepOutsideRecord(Settings{}, values);
    return SettingsRecord(values);
}

void SettingsRecord::restoreInto(Settings& settings) const {
    Settings restored = values_;
    keepOutsideRecord(settings, restored);
    settings = std::move(restored);
}

bool SettingsRecord::operator==(const SettingsRecord& other) const {
    return values_ == other.values_;
}

namespace joystick_button_list {
int indexOf(int32_t stored, int buttonCount) {
    return stored >= 0 && stored < buttonCount ? stored + 1 : 0;
}
int32_t valueOf(int index) {
    return index <= 0 ? kNoButton : index - 1;
}
} // namespace joystick_button_list

std::string mouseSpeedText(int32_t tenths) {
    char text[24];
    std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
    return text;
}

} // namespace kivrel
