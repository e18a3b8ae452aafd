#pragma once
// Conversions between the RGBA pictures the app keeps and the planar YUV pictures H.264 codes
// (full-range BT.601, 4:2:0 or 4:4:4), written for the delay coder, which converts every camera
// picture twice. GStreamer's generic converter took a fifth of a core for RGBA to 4:2:0 at
// 1920x1080 and 30 fps; these loops work on sixteen pixels at a time with SSE2 where the machine
// has it (every x86-64 does) and fall back to plain loops elsewhere. No GStreamer is needed.
//
// 4:2:0 colour is the mean of each 2x2 block (centred between the pixels) and comes back by
// bilinear interpolation from the four nearest samples (weights 9, 3, 3, 1), the pair that loses
// the least of the picture on the way there and back.

#include <cstdint>

namespace platform {

// Three planes of a YUV picture; the colour planes are half size (rounded up) for 4:2:0 and full
// size for 4:4:4. Strides are in bytes.
struct YuvPlanes {
    std::uint8_t* Y = nullptr;
    std::uint8_t* U = nullptr;
    std::uint8_t* V = nullptr;
    int StrideY = 0;
    int StrideU = 0;
    int StrideV = 0;
};

// Read-only view of the same.
struct ConstYuvPlanes {
    const std::uint8_t* Y = nullptr;
    const std::uint8_t* U = nullptr;
    const std::uint8_t* V = nullptr;
    int StrideY = 0;
    int StrideU = 0;
    int StrideV = 0;
};

class YuvConversion {
public:
    // `rgba` holds width * height pixels in packed rows; alpha is ignored.
    static void RgbaToI420(const std::uint8_t* rgba, int width, int height, const YuvPlanes& out);
    static void RgbaToY444(const std::uint8_t* rgba, int width, int height, const YuvPlanes& out);
    // `rgba` receives width * height pixels in packed rows, alpha 255.
    static void I420ToRgba(const ConstYuvPlanes& in, int width, int height, std::uint8_t* rgba);
    static void Y444ToRgba(const ConstYuvPlanes& in, int width, int height, std::uint8_t* rgba);
};

}  // namespace platform
