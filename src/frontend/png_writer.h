// SPDX-License-Identifier: GPL-3.0-or-later
// PNG screenshots (libpng; a library of its own so that the emulation core
// needs nothing beyond the standard library). The picture is written as
// 8-bit RGB whatever the surface's depth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivrel {

struct ScreenshotImage;

// The PNG file's bytes; empty on failure.
std::vector<uint8_t> encodePng(const ScreenshotImage& image);
// An existing file of that name is replaced only when the whole file was
// written. False on failure.
bool writePngFile(const std::string& path, const ScreenshotImage& image);

} // namespace kivrel
