// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file "Kivrel.ini", section "Kivrel": read once at start-up,
// written once at orderly exit.
//
// Value kinds, as the Windows profile functions read and write them:
//   integer  leading blanks skipped, an optional '+' or '-', then the decimal
//            digits up to the first other character ("12abc" reads 12);
//            no digit reads 0 ("abc", "-", "0x10" -> 0); more digits than
//            32 bits hold wrap around modulo 2^32. An empty value or a
//            missing key gives the default. Written with "%d".
//   byte     an integer of which only the low 8 bits are kept; the range
//            rule applies to that byte (FrameRate 257 reads 1).
//   boolean  true when the value is "TRUE", "ON", "+", "1" or "ENABLE" in
//            any case, false for anything else (also "yes" and an empty
//            value); a missing key gives the default. Written "true"/"false".
//   string   the value as it stands, at most kMaxSettingsString bytes; the
//            disk paths (DiskA, DiskB, LastDisk%d) at most as long as a
//            drive's image path. A longer value reads as empty (a history
//            entry loses its title with it) and is written as empty, so a
//            file Kivrel writes is always one it reads whole.
// A value out of its key's range is replaced by the key's fallback when
// read, without a message. A missing or unreadable file gives every
// default; a failed write is ignored by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/settings.h"

namespace kivrel {

inline constexpr const char* kSettingsSection = "Kivrel";
// The keys that hold the desktop program's own keys: Key_<command name>.
inline constexpr const char* kHostKeyPrefix = "Key_";

// The profile functions' number and boolean readings of a value.
int32_t profileInt(std::string_view value);
bool profileBool(std::string_view value);

// Settings from the text of a settings file: every key read, the range
// rules applied, and history titles derived from their paths where the
// file has none. Starts from the defaults.
Settings parseSettings(std::string_view fileText);

// The settings file text after writing every key of the settings into
// existingText: other sections, unknown keys and comments are kept; keys
// missing from the file are added in the order of the key table.
std::string updateSettingsText(std::string_view existingText, const Settings& settings);

// Reads the settings file; a missing, unreadable or oversized file gives
// the defaults (the result is false then).
bool readSettings(const std::string& path, Settings& settings);

// Rewrites the settings file, keeping what else it holds. The old file is
// replaced only once the new one is completely written, so a failed write
// leaves it as it was. A file too large to be read whole (over
// kMaxSettingsFileSize) is left alone: it could not be kept intact; nor is
// a file written that would grow beyond that size. False when the file was
// not written.
// reason, if given, receives why a write failed (for the message
// kSettingsNotSavedMessage).
bool writeSettings(const std::string& path, const Settings& settings,
                   std::string* reason = nullptr);
inline constexpr const char* kSettingsNotSavedMessage = "設定ファイルに保存できません。";

inline constexpr size_t kMaxSettingsFileSize = 1 << 20;
// The longest string value, as the profile functions read it.
inline constexpr size_t kMaxSettingsString = 259;

// The title of a raw disk image: the file name without its directory, with
// trailing blanks removed and cut at its last dot (a dot in the first
// character does not cut), "<No Name>" when nothing is left.
std::string rawImageTitle(std::string_view path);

} // namespace kivrel
