/*
 * Paints a world image once in the constructor, larger than the picture by a margin on each axis,
 * and builds each picture from it in Render. Render copies a shifted window of the world, lays the
 * ball and the noise over it, and stamps the time pattern and the text last, so that neither is
 * disturbed by noise. It keeps no state between calls: the pan, the ball and the noise seed all
 * come from the index, so pictures can be drawn in any order and repeated exactly.
 */
#include "platform/camera/SyntheticPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/camera/TimePattern.h"

namespace platform {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Mixes the bits with shifts and multiplications that wrap modulo 2^32, so equal inputs give equal
// values on every run.
std::uint32_t Hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Smooth random values on a square grid of the given cell size, bilinearly interpolated.
double ValueNoise(int x, int y, int cell, std::uint32_t seed) {
    const int gx = x / cell;
    const int gy = y / cell;
    const double fx = static_cast<double>(x % cell) / cell;
    const double fy = static_cast<double>(y % cell) / cell;
    // The value of a grid corner, 0 to 1, depends only on its coordinates and the seed.
    // Neighbouring cells therefore agree on the corners they share, and the noise has no jumps at
    // cell edges. With x = 25 and cell = 10, the result lies halfway between corners 2 and 3.
    auto at = [&](int i, int j) {
        return (Hash(static_cast<std::uint32_t>(i) * 73856093U ^ static_cast<std::uint32_t>(j) * 19349663U ^ seed) & 0xFFFF) /
               65535.0;
    };
    const double top = at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx;
    const double bottom = at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Without the limit the cast would wrap, turning a slightly too bright 260 into a nearly black 4.
std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// 5x7 glyphs, one byte per row, the low five bits used (bit 4 is the left column).
const std::uint8_t* Glyph(char c) {
    static const std::uint8_t digits[10][7] = {
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};
    static const std::uint8_t colon[7] = {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00};
    static const std::uint8_t dot[7] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C};
    static const std::uint8_t s[7] = {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E};
    static const std::uint8_t plus[7] = {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00};
    if (c >= '0' && c <= '9') return digits[c - '0'];
    if (c == ':') return colon;
    if (c == '.') return dot;
    if (c == 's') return s;
    if (c == '+') return plus;
    return nullptr;
}

}  // namespace

// Sizes below 1 become 1 and a rate below 1 becomes 30, which keeps CaptureTime from dividing by
// zero. The margins read _width and _height, and _worldWidth reads _panX, so the members must stay
// declared in this order. A 640x480 picture gets margins of 106 and 80 and a world of 746x560.
SyntheticPicture::SyntheticPicture(int width, int height, int refreshRate)
    : _width(std::max(1, width)),
      _height(std::max(1, height)),
      _refreshRate(refreshRate > 0 ? refreshRate : 30),
      _panX(std::max(16, _width / 6)),
      _panY(std::max(16, _height / 6)),
      _worldWidth(_width + _panX) {
    const int worldHeight = _height + _panY;
    _world.resize(static_cast<std::size_t>(_worldWidth) * worldHeight * 3);
    // Detail at several scales, as in a room full of things: large patches of colour, medium
    // texture, fine grain, rings and stripes that need many bits to code.
    const int big = std::max(8, _width / 6);
    const int medium = std::max(4, _width / 40);
    // The lower bound matters for small pictures: at width 200 the division gives 0, and
    // ValueNoise divides by the cell size.
    const int fine = std::max(2, _width / 320);
    for (int y = 0; y < worldHeight; ++y) {
        std::uint8_t* row = _world.data() + static_cast<std::size_t>(y) * _worldWidth * 3;
        for (int x = 0; x < _worldWidth; ++x) {
            const double a = ValueNoise(x, y, big, 1);
            const double b = ValueNoise(x, y, medium, 2);
            const double c = ValueNoise(x, y, fine, 3);
            const double hue = ValueNoise(x, y, big, 4) * 2 * Pi;
            const double dx = x - _worldWidth * 0.6;
            const double dy = y - worldHeight * 0.4;
            const double rings = std::sin(std::sqrt(dx * dx + dy * dy) * 0.35) * 0.5 + 0.5;
            const double stripes = std::sin((x * 0.9 + y * 0.4)) * 0.5 + 0.5;
            const double lum = 40 + 120 * a + 50 * b + 25 * c + 20 * rings * b + 15 * stripes * (1 - a);
            // The three cosines lie about a third of a turn apart and nearly cancel out, so the
            // hue changes the colour while the mean of the channels stays close to lum, apart from
            // clamping.
            row[x * 3 + 0] = Clamp(static_cast<int>(lum + 45 * std::cos(hue)));
            row[x * 3 + 1] = Clamp(static_cast<int>(lum + 45 * std::cos(hue - 2.1)));
            row[x * 3 + 2] = Clamp(static_cast<int>(lum + 45 * std::cos(hue + 2.1)));
        }
    }
}

void SyntheticPicture::Render(std::int64_t index, std::span<std::uint8_t> rgba) const {
    // A buffer that is too short is left untouched, without a report to the caller.
    if (rgba.size() < static_cast<std::size_t>(_width) * _height * 4) return;
    const double t = CaptureTime(index);
    // A slow pan across the world, like a hand-held phone drifting.
    const int ox = static_cast<int>(std::lround((_panX - 1) * (0.5 + 0.5 * std::sin(2 * Pi * t / 9.0))));
    // Both offsets stay between 0 and the margin minus 1, so the window cannot leave the world.
    // With a margin of 80, time 0 gives 79 * 0.5 = 39.5, rounded to 40.
    const int oy = static_cast<int>(std::lround((_panY - 1) * (0.5 + 0.5 * std::sin(2 * Pi * t / 13.0))));
    // The ball: someone moving in front of the camera.
    const double radius = _height * 0.12;
    const double bx = _width * (0.5 + 0.35 * std::sin(2 * Pi * t / 4.0));
    const double by = _height * (0.55 + 0.25 * std::sin(2 * Pi * t / 3.0));
    // Only rows the ball can touch pay for the distance test. At height 480 and time 0 the centre
    // is at 264 and the radius is 57.6, which gives rows 206 to 321.
    const int y0 = std::max(0, static_cast<int>(by - radius));
    const int y1 = std::min(_height, static_cast<int>(by + radius) + 1);

    // Setting the low bit keeps the state from being zero, where the xorshift steps below would
    // stay forever and the noise would be the same for every pixel.
    std::uint32_t state = Hash(static_cast<std::uint32_t>(index) * 2654435761U + 12345U) | 1U;
    for (int y = 0; y < _height; ++y) {
        const std::uint8_t* src = _world.data() + (static_cast<std::size_t>(y + oy) * _worldWidth + ox) * 3;
        std::uint8_t* dst = rgba.data() + static_cast<std::size_t>(y) * _width * 4;
        const bool ballRow = y >= y0 && y < y1;
        const double ry = y - by;
        for (int x = 0; x < _width; ++x) {
            int r = src[x * 3 + 0];
            int g = src[x * 3 + 1];
            int b = src[x * 3 + 2];
            if (ballRow) {
                const double rx = x - bx;
                if (rx * rx + ry * ry < radius * radius) {
                    // Diagonal stripes four units wide: a position of 2 gives 0, a position of 5
                    // gives 40, which raises red from 215 to 235 and green from 120 to 160.
                    const int stripe = ((static_cast<int>(rx + ry * 0.5) >> 2) & 1) * 40;
                    r = 215 + stripe / 2;
                    g = 120 + stripe;
                    b = 60;
                }
            }
            // Sensor noise: a shared luminance part (sigma about 3) and a small part per channel.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The sum of two random bytes favours values near the middle; after the shift it lies
            // between -8 and 7. The part added per channel below lies between -2 and 1.
            const int luma = (static_cast<int>(state & 0xFF) + static_cast<int>((state >> 8) & 0xFF) - 255) >> 5;
            dst[x * 4 + 0] = Clamp(r + luma + ((static_cast<int>((state >> 16) & 0x3F) - 32) >> 4));
            dst[x * 4 + 1] = Clamp(g + luma + ((static_cast<int>((state >> 22) & 0x3F) - 32) >> 4));
            dst[x * 4 + 2] = Clamp(b + luma + ((static_cast<int>((state >> 26) & 0x3F) - 32) >> 4));
            dst[x * 4 + 3] = 255;
        }
    }

    // Rounded rather than cut off: at 30 fps picture 2 is captured at 66.67 ms and carries 67. The
    // pattern and the text share this value, so they agree.
    const auto milliseconds = static_cast<std::uint32_t>(std::llround(t * 1000.0));
    TimePattern::Write(rgba, _width, _height, milliseconds);
    char text[32];
    const auto totalSeconds = milliseconds / 1000;
    std::snprintf(text, sizeof text, "%02u:%02u.%03u", static_cast<unsigned>(totalSeconds / 60),
                  static_cast<unsigned>(totalSeconds % 60), static_cast<unsigned>(milliseconds % 1000));
    // The pattern fills the top three block rows, so the text starts at the fifth. At width 640
    // the block is 13 pixels and the text begins at (13, 52) with scale 4.
    const int block = TimePattern::BlockSize(_width);
    DrawText(rgba, _width, _height, block, 4 * block, std::max(1, block / 3), text);
}

void SyntheticPicture::DrawText(std::span<std::uint8_t> rgba, int width, int height, int x, int y, int scale,
                                const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    // A character takes five columns and a gap, plus one column of margin at the left; seven glyph
    // rows and a margin above and below make nine. Nine characters at scale 4 need 220x36 pixels.
    const int boxWidth = (length * 6 + 1) * scale;
    const int boxHeight = 9 * scale;
    // A box that does not fit whole is not drawn at all, so put needs no bounds check.
    if (x < 0 || y < 0 || x + boxWidth > width || y + boxHeight > height) return;
    if (rgba.size() < static_cast<std::size_t>(width) * height * 4) return;
    auto put = [&](int px, int py, std::uint8_t v) {
        std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(py) * width + px) * 4;
        p[0] = p[1] = p[2] = v;
        p[3] = 255;
    };
    for (int py = y; py < y + boxHeight; ++py)
        for (int px = x; px < x + boxWidth; ++px) put(px, py, 16);
    for (int i = 0; i < length; ++i) {
        const std::uint8_t* glyph = Glyph(text[i]);
        // The position comes from i, so a skipped character still leaves its gap.
        if (!glyph) continue;
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if (!((glyph[row] >> (4 - col)) & 1)) continue;
                const int gx = x + (1 + i * 6 + col) * scale;
                const int gy = y + (1 + row) * scale;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx) put(gx + sx, gy + sy, 240);
            }
        }
    }
}

}  // namespace platform
