// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/screenshot.h"

#include <algorithm>

#include "foundation/bytes.h"
#include "foundation/host_file.h"
#include "frontend/display_surface.h"
#include "machine/machine.h"

namespace kivrel {

HostColour ScreenshotImage::colourAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const size_t i = static_cast<size_t>(y) * width + x;
    if (indexed) return palette[pixels[i]];
    return {pixels[i * 3 + 2], pixels[i * 3 + 1], pixels[i * 3]};
}

bool captureScreenshot(const DisplaySurface& display, bool realSize, bool withBorder,
                       ScreenshotImage& image) {
    const SurfaceView surface = display.view();
    if (!surface.pixels) return false;
    int left = 0, top = 0, width = surface.width, height = surface.height;
    if (!withBorder) {
        left = display.marginX;
        top = display.marginY;
        width = display.pictureWidth();
        height = display.pictureHeight();
    }
    // A picture larger than its surface is saved as far as it is shown.
    width = std::clamp(width, 0, surface.width - std::min(left, surface.width));
    height = std::clamp(height, 0, surface.height - std::min(top, surface.height));
    const int step = realSize ? 2 : 1;

    image.width = width / step;
    image.height = height / step;
    image.indexed = surface.format.indexed();
    image.palette = surface.palette ? *surface.palette : std::array<HostColour, 256>{};
    const int outBytes = image.indexed ? 1 : 3;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * outBytes, 0);

    const int inBytes = surface.format.bytesPerPixel();
    for (int row = 0; row < image.height; ++row) {
        // Counted from the region's bottom row upwards, as the file stores it.
        const int sourceRow = top + height - 1 - (image.height - 1 - row) * step;
        const uint8_t* in = surface.pixels + static_cast<ptrdiff_t>(sourceRow) * surface.pitch +
                            static_cast<ptrdiff_t>(left) * inBytes;
        uint8_t* out = image.pixels.data() + static_cast<size_t>(row) * image.width * outBytes;
        for (int x = 0; x < image.width; ++x, in += step * inBytes) {
            if (image.indexed) {
                out[x] = in[0];
            } else if (surface.format.bitsPerPixel == 16) {
                const HostColour c = surface.format.decode(in);
                out[x * 3] = c.blue;
                out[x * 3 + 1] = c.green;
                out[x * 3 + 2] = c.red;
            } else {
                out[x * 3] = in[0];
                out[x * 3 + 1] = in[1];
                out[x * 3 + 2] = in[2];
            }
        }
    }
    return true;
}

bool captureDots(const Machine& machine, ScreenshotImage& image) {
    const PictureView picture = machine.picture();
    if (!picture.dots || picture.width <= 0 || picture.height <= 0 || !picture.colours)
        return false;
    const uint8_t mode = machine.debug().videoMode();
    const bool narrow = (mode & 0x80) != 0 && (mode & 0x08) == 0;
    const int step = narrow ? 2 : 1;
    image.width = picture.width / step;
    image.height = picture.height;
    image.indexed = false;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* in = picture.dots + static_cast<size_t>(y) * picture.pitch;
        uint8_t* out = image.pixels.data() + static_cast<size_t>(y) * image.width * 3;
        for (int x = 0; x < image.width; ++x, in += step, out += 3) {
            const HostColour c = (*picture.colours)[*in];
            out[0] = c.blue;
            out[1] = c.green;
            out[2] = c.red;
        }
    }
    return true;
}

std::vector<uint8_t> encodeBitmap(const ScreenshotImage& image) {
    const uint32_t bytesPerPixel = image.indexed ? 1 : 3;
    const uint32_t rowBytes = (static_cast<uint32_t>(image.width) * bytesPerPixel + 3) & ~3u;
    const uint32_t imageSize = rowBytes * static_cast<uint32_t>(image.height);
    const uint32_t dataOffset =
        static_cast<uint32_t>(kBitmapHeaderSize + (image.indexed ? kBitmapPaletteSize : 0));
    std::vector<uint8_t> file(dataOffset + imageSize, 0);
    uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    putU32(h + 2, dataOffset + imageSize);
    putU32(h + 6, 0);
    putU32(h + 10, dataOffset);
    putU32(h + 14, 40);
    putU32(h + 18, static_cast<uint32_t>(image.width));
    putU32(h + 22, static_cast<uint32_t>(image.height)); // positive: bottom row first
    putU16(h + 26, 1);
    putU16(h + 28, static_cast<uint16_t>(bytesPerPixel * 8));
    putU32(h + 30, 0);
    putU32(h + 34, imageSize);
    putU32(h + 38, 0);
    putU32(h + 42, 0);
    putU32(h + 46, image.indexed ? 256 : 0);
    putU32(h + 50, 0);
    if (image.indexed) {
        uint8_t* p = h + kBitmapHeaderSize;
        for (const HostColour& c : image.palette) {
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
            p[3] = 0;
            p += 4;
        }
    }
    const size_t inRow = static_cast<size_t>(image.width) * bytesPerPixel;
    for (int row = 0; row < image.height; ++row) {
        const uint8_t* in =
            image.pixels.data() + static_cast<size_t>(image.height - 1 - row) * inRow;
        std::copy_n(in, inRow, file.begin() + dataOffset + static_cast<size_t>(row) * rowBytes);
    }
    return file;
}

bool writeBitmapFile(const std::string& path, const ScreenshotImage& image) {
    const std::vector<uint8_t> bytes = encodeBitmap(image);
    ReplacingFileWriter writer;
    if (!writer.open(path)) return false;
    if (writer.write(bytes.data(), bytes.size()) != bytes.size()) return false;
    return writer.commit();
}

} // namespace kivrel
