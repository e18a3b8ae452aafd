#pragma once
// The pictures of the synthetic camera: a detailed scene (layered value noise, rings and fine
// stripes) panning slowly, a bright ball moving across it, sensor-like noise that differs in every
// picture, and the capture time both as text and as a TimePattern. A picture depends only on its
// size and its index, so a run under the manual clock shows the same pictures every time.

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

class SyntheticPicture {
public:
    SyntheticPicture(int width, int height, int refreshRate);

    int Width() const { return _width; }
    int Height() const { return _height; }
    // Picture `index` is captured at index / refreshRate seconds.
    double CaptureTime(std::int64_t index) const { return static_cast<double>(index) / _refreshRate; }

    // Draws picture `index` into `rgba` (Width * Height * 4 bytes).
    void Render(std::int64_t index, std::span<std::uint8_t> rgba) const;

    // Draws digits, ':', '.', 's', '+' and spaces in a 5x7 pixel font scaled by `scale`, white on
    // a dark box; other characters are left blank.
    static void DrawText(std::span<std::uint8_t> rgba, int width, int height, int x, int y, int scale,
                         const char* text);

private:
    int _width;
    int _height;
    int _refreshRate;
    int _panX;  // extra world width the view pans across
    int _panY;
    int _worldWidth;
    std::vector<std::uint8_t> _world;  // RGB, (_width + _panX) x (_height + _panY)
};

}  // namespace platform
