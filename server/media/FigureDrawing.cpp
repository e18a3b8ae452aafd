/*
 * Draws one frame of the figure from the time alone, keeping nothing between calls. The time gives
 * an openness and a hop, which place the joints between a closed and an open pose. The limbs are
 * then drawn as thick lines into a coverage mask, and the mask finally mixes the figure's colour
 * into a background already filled in, at full size for luma and per 2x2 block for chroma.
 */
#include "server/media/FigureDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace server {
namespace {

constexpr double Pi = 3.14159265358979323846;

struct Point {
    double X;
    double Y;
};

// Linear: t = 0 gives a and t = 1 gives b, so a joint moves on a straight line between its two
// poses.
Point Mix(Point a, Point b, double t) { return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t}; }

struct Yuv {
    uint8_t Y, U, V;
};

// BT.601 limited range, as encoders expect I420 by default.
Yuv ToYuv(uint32_t argb) {
    const double r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // Rounds to nearest before narrowing. White comes out as Y 235, U 128, V 128 and black as 16,
    // 128, 128.
    auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return {clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b), clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b),
            clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

// Coverage of a pixel by the figure, 0 to 255, drawn stroke by stroke with a soft edge.
class Mask {
public:
    Mask(int width, int height) : _width(width), _height(height), _pixels(static_cast<size_t>(width) * height, 0) {}

    // Sets each pixel by the distance from its centre to the segment a-b, looking only at the box
    // around the stroke clipped to the mask.
    void Stroke(Point a, Point b, double radius) {
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.X, b.X) - radius - 1)));
        const int x1 = std::min(_width - 1, static_cast<int>(std::ceil(std::max(a.X, b.X) + radius + 1)));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.Y, b.Y) - radius - 1)));
        const int y1 = std::min(_height - 1, static_cast<int>(std::ceil(std::max(a.Y, b.Y) + radius + 1)));
        // A stroke wholly outside leaves before the bounds grow, so they never name a pixel
        // outside the mask.
        if (x0 > x1 || y0 > y1) return;
        _minX = std::min(_minX, x0);
        _maxX = std::max(_maxX, x1);
        _minY = std::min(_minY, y0);
        _maxY = std::max(_maxY, y1);
        const double dx = b.X - a.X, dy = b.Y - a.Y;
        // The floor keeps the division below defined when a and b coincide, as they do for Disc; t
        // is then 0 and the shape is a circle.
        const double lengthSquared = std::max(dx * dx + dy * dy, 1e-9);
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5 - a.X, py = y + 0.5 - a.Y;
                // The nearest point along the segment; clamping it to the ends gives the stroke
                // round caps.
                const double t = std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0);
                const double ex = px - t * dx, ey = py - t * dy;
                // The edge fades over one pixel: with radius 2, a distance of 1.5 gives 1, 2 gives
                // 0.5 and 2.5 gives 0.
                const double coverage = std::clamp(radius + 0.5 - std::sqrt(ex * ex + ey * ey), 0.0, 1.0);
                uint8_t& pixel = _pixels[static_cast<size_t>(y) * _width + x];
                // The larger coverage wins, so strokes that overlap at a joint neither add up nor
                // dim each other.
                pixel = std::max(pixel, static_cast<uint8_t>(coverage * 255));
            }
        }
    }

    void Disc(Point centre, double radius) { Stroke(centre, centre, radius); }

    // Unchecked: x and y must lie inside the mask.
    uint8_t At(int x, int y) const { return _pixels[static_cast<size_t>(y) * _width + x]; }

    // The rectangle that any stroke touched (inclusive); empty when MinX > MaxX.
    int MinX() const { return _minX; }
    int MaxX() const { return _maxX; }
    int MinY() const { return _minY; }
    int MaxY() const { return _maxY; }

private:
    int _width;
    int _height;
    // These starting bounds are inverted, so the mask reads as empty until a stroke touches it,
    // and the first one replaces them through min and max.
    int _minX = 1 << 30;
    int _maxX = -1;
    int _minY = 1 << 30;
    int _maxY = -1;
    std::vector<uint8_t> _pixels;
};

// Coverage 0 returns `from` and 255 returns `to` exactly; the 127 rounds to nearest. From 16 to
// 235 at 128 gives 126.
uint8_t Blend(uint8_t from, uint8_t to, int coverage) {
    return static_cast<uint8_t>((from * (255 - coverage) + to * coverage + 127) / 255);
}

}  // namespace

size_t FigureDrawing::I420Size(int width, int height) {
    // For 640x360 this is 230400 + 2 * 57600 = 345600 bytes.
    return static_cast<size_t>(width) * height + 2 * static_cast<size_t>(width / 2) * (height / 2);
}

double FigureDrawing::Openness(double seconds) {
    // Goes from 0 at the start to 0.5 at a quarter of the period, 1 at half and back to 0 at its
    // end, slowing down at both poses.
    return 0.5 - 0.5 * std::cos(2 * Pi * seconds / SecondsPerJack);
}

void FigureDrawing::DrawI420(uint8_t* frame, int width, int height, double seconds, uint32_t figureColor,
                             uint32_t backgroundColor) {
    const double open = Openness(seconds);
    // The figure's height from feet to raised hands is 1.12 units; it fills most of the shorter side.
    const double unit = std::min(width, height) * 0.55;
    const double cx = width / 2.0;
    // The hop: highest between the open and closed poses, on the ground at both.
    const double hop = unit * 0.05 * std::abs(std::sin(2 * Pi * seconds / SecondsPerJack));
    // Centres the 1.12 units vertically: at 640x360 a unit is 198 pixels, so the ground is at
    // 290.88 and the raised hands, without the hop, at 69.12.
    const double groundY = height / 2.0 + unit * 0.56;
    // Maps figure units to pixels: x counts from the centre line and y = 0.5 is the ground. Pixel
    // rows grow downwards, so subtracting the hop lifts the point.
    auto at = [&](double x, double y) { return Point{cx + x * unit, groundY - hop + (y - 0.5) * unit}; };

    const Point head = at(0, -0.46);
    const Point neck = at(0, -0.34);
    const Point hip = at(0, 0.02);
    const Point handClosed[2] = {at(-0.16, 0.04), at(0.16, 0.04)};
    const Point handOpen[2] = {at(-0.34, -0.62), at(0.34, -0.62)};
    const Point elbowClosed[2] = {at(-0.12, -0.15), at(0.12, -0.15)};
    const Point elbowOpen[2] = {at(-0.26, -0.46), at(0.26, -0.46)};
    const Point footClosed[2] = {at(-0.07, 0.5), at(0.07, 0.5)};
    const Point footOpen[2] = {at(-0.27, 0.5), at(0.27, 0.5)};
    const Point kneeClosed[2] = {at(-0.08, 0.26), at(0.08, 0.26)};
    const Point kneeOpen[2] = {at(-0.17, 0.26), at(0.17, 0.26)};

    Mask mask(width, height);
    // The minimum of 1.5 pixels keeps limbs visible in frames whose shorter side is under about 78
    // pixels.
    const double limb = std::max(1.5, unit * 0.035);
    mask.Disc(head, unit * 0.085);
    mask.Stroke(neck, hip, limb * 1.3);
    for (int side = 0; side < 2; ++side) {
        const Point elbow = Mix(elbowClosed[side], elbowOpen[side], open);
        const Point hand = Mix(handClosed[side], handOpen[side], open);
        const Point knee = Mix(kneeClosed[side], kneeOpen[side], open);
        // The feet stay on the floor line while the body hops.
        Point foot = Mix(footClosed[side], footOpen[side], open);
        foot.Y = std::min(foot.Y, groundY);
        mask.Stroke(neck, elbow, limb);
        mask.Stroke(elbow, hand, limb);
        mask.Stroke(hip, knee, limb);
        mask.Stroke(knee, foot, limb);
    }
    // The floor line, thinner, across the middle of the frame.
    mask.Stroke(Point{cx - unit * 0.7, groundY + limb * 2}, Point{cx + unit * 0.7, groundY + limb * 2}, limb * 0.5);

    const Yuv fg = ToYuv(figureColor);
    const Yuv bg = ToYuv(backgroundColor);
    uint8_t* yPlane = frame;
    uint8_t* uPlane = frame + static_cast<size_t>(width) * height;
    uint8_t* vPlane = uPlane + static_cast<size_t>(width / 2) * (height / 2);
    // The background fills all three planes first, so the loops below need to visit only the
    // pixels near the figure.
    std::memset(yPlane, bg.Y, static_cast<size_t>(width) * height);
    std::memset(uPlane, bg.U, static_cast<size_t>(width / 2) * (height / 2));
    std::memset(vPlane, bg.V, static_cast<size_t>(width / 2) * (height / 2));
    if (mask.MinX() > mask.MaxX()) return;
    // Only the touched rectangle differs from the background; chroma works on whole 2x2 blocks.
    const int x0 = mask.MinX() & ~1, y0 = mask.MinY() & ~1;
    // Together with the even start, the odd end makes whole blocks: columns 13 to 20 become 12 to
    // 21. As width and height are even, the last column and row are odd, and the 2 * x + 1 and 2 *
    // y + 1 reads below stay inside the mask.
    const int x1 = std::min(width - 1, mask.MaxX() | 1), y1 = std::min(height - 1, mask.MaxY() | 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) yPlane[static_cast<size_t>(y) * width + x] = Blend(bg.Y, fg.Y, mask.At(x, y));
    for (int y = y0 / 2; y <= y1 / 2; ++y) {
        for (int x = x0 / 2; x <= x1 / 2; ++x) {
            // One chroma sample takes the rounded mean of its four pixels: 255, 255, 0 and 0 give
            // 128.
            const int coverage = (mask.At(2 * x, 2 * y) + mask.At(2 * x + 1, 2 * y) + mask.At(2 * x, 2 * y + 1) +
                                  mask.At(2 * x + 1, 2 * y + 1) + 2) / 4;
            const size_t i = static_cast<size_t>(y) * (width / 2) + x;
            uPlane[i] = Blend(bg.U, fg.U, coverage);
            vPlane[i] = Blend(bg.V, fg.V, coverage);
        }
    }
}

}  // namespace server
