/*
 * Advances scaled and real time from one clock reading per frame.
 */
#include "engine/FrameTime.h"

namespace engine {

void FrameTime::BeginFrame(double realNow) {
    // The first reading becomes the origin, so its delta is 0.
    if (_realStart < 0) _realStart = realNow;
    const double real = realNow - _realStart;
    double step = real - _realTime;
    if (step < 0) step = 0;
    _realTime = real;
    _unscaledDelta = static_cast<float>(step);
    _delta = static_cast<float>(step * _timeScale);
    _time += step * _timeScale;
    ++_frameCount;
}

}  // namespace engine
