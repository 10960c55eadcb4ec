// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/png_writer.h"

#include <png.h>

#include "foundation/host_file.h"
#include "frontend/screenshot.h"

namespace kivrel {

std::vector<uint8_t> encodePng(const ScreenshotImage& image) {
    if (image.width <= 0 || image.height <= 0) return {};
    std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const HostColour c = image.colourAt(x, y);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            p[0] = c.red;
            p[1] = c.green;
            p[2] = c.blue;
        }
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return {};
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return {};
    }
    bytes.resize(size);
    return bytes;
}

bool writePngFile(const std::string& path, const ScreenshotImage& image) {
    const std::vector<uint8_t> bytes = encodePng(image);
    if (bytes.empty()) return false;
    ReplacingFileWriter writer;
    if (!writer.open(path)) return false;
    if (writer.write(bytes.data(), bytes.size()) != bytes.size()) return false;
    return writer.commit();
}

} // namespace kivrel
