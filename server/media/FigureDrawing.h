#pragma once
// Draws the figure of the sample clips: a stick figure doing jumping jacks to the clips' beat
// (arms up and feet apart on every other tick of 120 beats a minute, a small hop in between), on a
// floor line, into I420 frames of any even size. Plain pixel code with no library, so the
// generator can feed frames to GStreamer through appsrc.

#include <cstddef>
#include <cstdint>

namespace server {

class FigureDrawing {
public:
    // One full jumping jack (open and closed again) lasts two beats.
    static constexpr double SecondsPerJack = 1.0;

    // Bytes of one I420 frame: a full-size luma plane and two quarter-size chroma planes.
    static size_t I420Size(int width, int height);

    // How far open the figure is at `seconds`: 0 closed (arms down, feet together), 1 open.
    static double Openness(double seconds);

    // Fills `frame` (I420Size bytes, planes tightly packed) with the background and the figure at
    // `seconds` into the clip. Colours are 0xAARRGGBB; alpha is ignored. Width and height are even.
    static void DrawI420(uint8_t* frame, int width, int height, double seconds, uint32_t figureColor,
                         uint32_t backgroundColor);
};

}  // namespace server
