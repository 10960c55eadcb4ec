// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_compare.h"

#include <png.h>

#include <cstdlib>

#include "frontend/display_surface.h"
#include "frontend/screenshot.h"

namespace kivrel::test {

RgbImage surfaceImage(const DisplaySurface& display) {
    const SurfaceView view = display.view();
    RgbImage image{view.width, view.height, {}};
    image.rgb.resize(static_cast<size_t>(view.width) * view.height * 3);
    for (int y = 0; y < view.height; ++y) {
        for (int x = 0; x < view.width; ++x) {
            const HostColour c = display.colourAt(x, y);
            uint8_t* p = &image.rgb[(static_cast<size_t>(y) * view.width + x) * 3];
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
        }
    }
    return image;
}

RgbImage screenshotImage(const ScreenshotImage& shot) {
    RgbImage image{shot.width, shot.height, {}};
    image.rgb.resize(static_cast<size_t>(shot.width) * shot.height * 3);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const HostColour c = shot.colourAt(x, y);
            uint8_t* p = &image.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
        }
    }
    return image;
}

bool readPng(const std::string& path, RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

bool writePng(const std::string& path, const RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), 0, nullptr) != 0;
}

testing::AssertionResult matchesBaseline(const RgbImage& actual, const std::string& name) {
    const std::string baselinePath =
        std::string(KIVREL_TEST_SOURCE_DIR) + "/baselines/" + name + ".png";
    const char* update = std::getenv("KIVREL_UPDATE_BASELINES");
    const bool updating = update && std::string(update) == "1";
    RgbImage expected;
    if (!readPng(baselinePath, expected)) {
        if (updating && writePng(baselinePath, actual))
            return testing::AssertionSuccess() << "wrote new baseline " << baselinePath;
        writePng(name + ".actual.png", actual);
        return testing::AssertionFailure()
               << "no baseline " << baselinePath << "; wrote " << name << ".actual.png";
    }
    if (expected.width != actual.width || expected.height != actual.height) {
        if (updating && writePng(baselinePath, actual)) return testing::AssertionSuccess();
        writePng(name + ".actual.png", actual);
        return testing::AssertionFailure()
               << name << ": size " << actual.width << "x" << actual.height << ", baseline "
               << expected.width << "x" << expected.height << "; wrote " << name << ".actual.png";
    }
    RgbImage diff{actual.width, actual.height, std::vector<uint8_t>(actual.rgb.size())};
    size_t differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const size_t i = (static_cast<size_t>(y) * actual.width + x) * 3;
            const bool same = actual.rgb[i] == expected.rgb[i] &&
                              actual.rgb[i + 1] == expected.rgb[i + 1] &&
                              actual.rgb[i + 2] == expected.rgb[i + 2];
            if (same) {
                for (int k = 0; k < 3; ++k)
                    diff.rgb[i + k] = static_cast<uint8_t>(expected.rgb[i + k] / 4);
            } else {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
                diff.rgb[i] = 0xFF;
                diff.rgb[i + 1] = 0;
                diff.rgb[i + 2] = 0;
            }
        }
    }
    if (differing == 0) return testing::AssertionSuccess();
    if (updating && writePng(baselinePath, actual)) return testing::AssertionSuccess();
    writePng(name + ".actual.png", actual);
    writePng(name + ".diff.png", diff);
    return testing::AssertionFailure()
           << name << ": " << differing << " pixels differ, the first at (" << firstX << ", "
           << firstY << "); wrote " << name << ".actual.png and " << name << ".diff.png";
}

} // namespace kivrel::test
