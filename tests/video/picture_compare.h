// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures for the machine-level video tests: the picture surface as RGB,
// PNG reading and writing, and the comparison with a stored baseline.
//
// A baseline is tests/video/baselines/<name>.png. On a mismatch the test
// writes <name>.actual.png and <name>.diff.png (differing pixels red,
// matching ones dimmed) into its working directory, beside the test output.
// With KIVREL_UPDATE_BASELINES=1 in the environment a missing or different
// baseline is written instead (look at it before committing it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/pixel_format.h"

namespace kivrel {
class DisplaySurface;
struct ScreenshotImage;
} // namespace kivrel

namespace kivrel::test {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top first, red, green, blue

    HostColour at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

RgbImage surfaceImage(const DisplaySurface& display);
RgbImage screenshotImage(const ScreenshotImage& image);
bool readPng(const std::string& path, RgbImage& image);
bool writePng(const std::string& path, const RgbImage& image);

// Pixel comparison with tests/video/baselines/<name>.png.
testing::AssertionResult matchesBaseline(const RgbImage& actual, const std::string& name);

} // namespace kivrel::test
