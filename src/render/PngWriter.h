#pragma once
// Writes and reads 8-bit RGBA pictures as PNG files with libpng: screenshots of the drawn frame, and
// the pixel checks of the tests that look at them.
//
// Implements: PNG files for RGBA pictures. Not: other bit depths on write, metadata, animation.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Result.h"

namespace render {

struct RgbaImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;  // Width * Height * 4 bytes, rows top to bottom

    // The pixel at (x, y) as 0xRRGGBBAA; asserts that (x, y) is inside.
    std::uint32_t At(int x, int y) const;
};

class PngWriter {
public:
    // `stride` is the number of bytes between rows (Width * 4 when 0). The file is written to a
    // temporary name beside `path` and renamed, so a failed write never leaves half a picture.
    static engine::Result<void> Write(const std::string& path, int width, int height, const std::uint8_t* rgba,
                              int stride = 0);
    static engine::Result<void> Write(const std::string& path, const RgbaImage& image);
    // Reads any 8-bit PNG (grey, RGB, palette, with or without alpha) as RGBA.
    static engine::Result<RgbaImage> Read(const std::string& path);
};

}  // namespace render
