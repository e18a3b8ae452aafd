#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/gst/YuvConversion.h"

namespace platform {
namespace {

// A picture in both YUV layouts, with strides wider than the rows (as decoders give them), so
// that a conversion that ignores the stride shows.
struct Yuv {
    int Width, Height;
    bool Full;
    int ColourWidth, ColourHeight, StrideY, StrideC;
    std::vector<std::uint8_t> Y, U, V;
    Yuv(int width, int height, bool full)
        : Width(width), Height(height), Full(full), ColourWidth(full ? width : (width + 1) / 2),
          ColourHeight(full ? height : (height + 1) / 2), StrideY(width + 13), StrideC(ColourWidth + 7),
          Y(static_cast<std::size_t>(StrideY) * height), U(static_cast<std::size_t>(StrideC) * ColourHeight), V(U.size()) {}
    YuvPlanes Planes() { return {Y.data(), U.data(), V.data(), StrideY, StrideC, StrideC}; }
    ConstYuvPlanes ConstPlanes() const { return {Y.data(), U.data(), V.data(), StrideY, StrideC, StrideC}; }
    std::uint8_t At(const std::vector<std::uint8_t>& plane, int stride, int x, int y) const {
        return plane[static_cast<std::size_t>(y) * stride + x];
    }
};

Yuv ToYuv(const std::vector<std::uint8_t>& rgba, int width, int height, bool full) {
    Yuv yuv(width, height, full);
    if (full) YuvConversion::RgbaToY444(rgba.data(), width, height, yuv.Planes());
    else YuvConversion::RgbaToI420(rgba.data(), width, height, yuv.Planes());
    return yuv;
}

std::vector<std::uint8_t> ToRgba(const Yuv& yuv) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(yuv.Width) * yuv.Height * 4, 0);
    if (yuv.Full) YuvConversion::Y444ToRgba(yuv.ConstPlanes(), yuv.Width, yuv.Height, rgba.data());
    else YuvConversion::I420ToRgba(yuv.ConstPlanes(), yuv.Width, yuv.Height, rgba.data());
    return rgba;
}

std::vector<std::uint8_t> Uniform(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 7;  // alpha is not stored: it comes back as 255
    }
    return rgba;
}

// Sizes that run only the sixteen-pixel steps, only the plain loops, and both with odd edges.
const std::pair<int, int> Sizes[] = {{64, 8}, {7, 5}, {37, 23}, {50, 3}};

// Full-range BT.601: each colour's planes against the formula, and the way back within one step.
TEST(YuvConversion, ColoursGoToTheirBt601ValuesAndBackInBothLayouts) {
    struct Colour {
        std::uint8_t R, G, B;
    };
    const Colour colours[] = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
                              {0, 0, 255}, {224, 172, 140}, {12, 200, 90}};
    for (const auto& [width, height] : Sizes) {
        for (const bool full : {false, true}) {
            for (const auto& c : colours) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << (full ? " 4:4:4 " : " 4:2:0 ") << int(c.R) << ","
                                                << int(c.G) << "," << int(c.B));
                const auto rgba = Uniform(width, height, c.R, c.G, c.B);
                const Yuv yuv = ToYuv(rgba, width, height, full);
                const double y = 0.299 * c.R + 0.587 * c.G + 0.114 * c.B;
                const double u = std::clamp(128 - 0.168736 * c.R - 0.331264 * c.G + 0.5 * c.B, 0.0, 255.0);
                const double v = std::clamp(128 + 0.5 * c.R - 0.418688 * c.G - 0.081312 * c.B, 0.0, 255.0);
                for (int row = 0; row < height; ++row)
                    for (int x = 0; x < width; ++x) ASSERT_NEAR(yuv.At(yuv.Y, yuv.StrideY, x, row), y, 0.51) << x << "," << row;
                for (int row = 0; row < yuv.ColourHeight; ++row) {
                    for (int x = 0; x < yuv.ColourWidth; ++x) {
                        ASSERT_NEAR(yuv.At(yuv.U, yuv.StrideC, x, row), u, 0.51) << x << "," << row;
                        ASSERT_NEAR(yuv.At(yuv.V, yuv.StrideC, x, row), v, 0.51) << x << "," << row;
                    }
                }
                const auto back = ToRgba(yuv);
                for (std::size_t i = 0; i < back.size(); i += 4) {
                    ASSERT_NEAR(back[i], c.R, 2) << i / 4;
                    ASSERT_NEAR(back[i + 1], c.G, 2) << i / 4;
                    ASSERT_NEAR(back[i + 2], c.B, 2) << i / 4;
                    ASSERT_EQ(back[i + 3], 255);
                }
            }
        }
    }
}

// Detail survives: 4:4:4 keeps every pixel's colour and 4:2:0 every pixel's brightness, so grey
// noise comes back from either and coloured noise from 4:4:4, within rounding, at every column.
TEST(YuvConversion, FineDetailComesBackWithinRounding) {
    std::mt19937 random(7);
    for (const auto& [width, height] : Sizes) {
        for (const bool colour : {false, true}) {
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 255);
            for (std::size_t i = 0; i < rgba.size(); i += 4) {
                const auto grey = static_cast<std::uint8_t>(random() % 256);
                for (int c = 0; c < 3; ++c) rgba[i + c] = colour ? static_cast<std::uint8_t>(random() % 256) : grey;
            }
            for (const bool full : colour ? std::vector<bool>{true} : std::vector<bool>{false, true}) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << (full ? " 4:4:4" : " 4:2:0") << (colour ? " colour" : " grey"));
                const auto back = ToRgba(ToYuv(rgba, width, height, full));
                int worst = 0;
                for (std::size_t i = 0; i < back.size(); ++i)
                    if (i % 4 != 3) worst = std::max(worst, std::abs(int(back[i]) - int(rgba[i])));
                EXPECT_LE(worst, 2);
            }
        }
    }
}

// The sixteen-pixel steps and the plain loops at the row ends compute the same thing: a picture
// moved two pixels to the left (so its 2x2 colour blocks stay aligned) converts to the same
// values moved with it, and the columns that were at a row's end in one are in the middle of
// the other.
TEST(YuvConversion, WideStepsAndRowEndsAgree) {
    std::mt19937 random(3);
    const int width = 50, height = 6, shift = 2;
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(width) * height * 4);
    for (auto& byte : wide) byte = static_cast<std::uint8_t>(random() % 256);
    const int narrowWidth = width - shift;
    std::vector<std::uint8_t> narrow(static_cast<std::size_t>(narrowWidth) * height * 4);
    for (int y = 0; y < height; ++y)
        std::copy_n(wide.begin() + (static_cast<std::ptrdiff_t>(y) * width + shift) * 4, narrowWidth * 4,
                    narrow.begin() + static_cast<std::ptrdiff_t>(y) * narrowWidth * 4);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "4:4:4" : "4:2:0");
        const Yuv a = ToYuv(wide, width, height, full);
        const Yuv b = ToYuv(narrow, narrowWidth, height, full);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < narrowWidth; ++x) ASSERT_EQ(b.At(b.Y, b.StrideY, x, y), a.At(a.Y, a.StrideY, x + shift, y));
        const int colourShift = full ? shift : shift / 2;
        for (int y = 0; y < b.ColourHeight; ++y) {
            for (int x = 0; x < b.ColourWidth; ++x) {
                ASSERT_EQ(b.At(b.U, b.StrideC, x, y), a.At(a.U, a.StrideC, x + colourShift, y)) << x << "," << y;
                ASSERT_EQ(b.At(b.V, b.StrideC, x, y), a.At(a.V, a.StrideC, x + colourShift, y)) << x << "," << y;
            }
        }
        // Back to RGBA: the same away from the two left columns, where the colour's edge differs.
        const auto backA = ToRgba(a);
        const auto backB = ToRgba(b);
        for (int y = 0; y < height; ++y)
            for (int x = 2; x < narrowWidth - 1; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(backB[(static_cast<std::size_t>(y) * narrowWidth + x) * 4 + c],
                              backA[(static_cast<std::size_t>(y) * width + x + shift) * 4 + c])
                        << x << "," << y;
    }
}

// 4:2:0 colour comes back smoothly: a sharp colour edge on a 2x2 block boundary is exact away
// from the edge and blends over the two pixels beside it rather than showing blocks.
TEST(YuvConversion, ColourEdgesBlendOverOnePixelEachSide) {
    const int width = 32, height = 4;
    auto rgba = Uniform(width, height, 200, 30, 30);
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x) {
            auto* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = 30;
            p[1] = 30;
            p[2] = 200;
        }
    const auto back = ToRgba(ToYuv(rgba, width, height, false));
    auto red = [&](int x) { return int(back[(static_cast<std::size_t>(1) * width + x) * 4]); };
    EXPECT_NEAR(red(width / 2 - 2), 200, 2);
    EXPECT_NEAR(red(width / 2 + 1), 30, 2);
    // Each pixel beside the edge keeps its own brightness and takes a quarter of the other side's
    // colour difference: red moves by a quarter of 1.402 times the step in Cr.
    const double crRed = 128 + 0.5 * 200 - 0.418688 * 30 - 0.081312 * 30;
    const double crBlue = 128 + 0.5 * 30 - 0.418688 * 30 - 0.081312 * 200;
    EXPECT_NEAR(red(width / 2 - 1), 200 + 0.25 * 1.402 * (crBlue - crRed), 2);
    EXPECT_NEAR(red(width / 2), 30 + 0.25 * 1.402 * (crRed - crBlue), 2);
}

}  // namespace
}  // namespace platform
