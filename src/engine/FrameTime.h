#pragma once
// The app's two time lines as seen by one frame: the app clock (scaled by TimeScale; a scale of 0
// pauses it) and real time (never scaled), with their frame deltas and the frame count. Sampled
// once at the start of each frame, so everything in a frame sees the same times.

#include <cstdint>

namespace engine {

class FrameTime {
public:
    // App-clock seconds since the app started, scaled.
    double Time() const { return _time; }
    // Real seconds since the app started.
    double RealTime() const { return _realTime; }
    // App-clock seconds of the current frame (0 while paused).
    float DeltaTime() const { return _delta; }
    float UnscaledDeltaTime() const { return _unscaledDelta; }
    std::uint64_t FrameCount() const { return _frameCount; }

    float TimeScale() const { return _timeScale; }
    // Negative scales are treated as 0.
    void SetTimeScale(float scale) { _timeScale = scale > 0 ? scale : 0; }

    // Called by the app at the start of a frame with the real clock's reading.
    void BeginFrame(double realNow);

private:
    double _time = 0;
    double _realTime = 0;
    double _realStart = -1;
    float _delta = 0;
    float _unscaledDelta = 0;
    float _timeScale = 1;
    std::uint64_t _frameCount = 0;
};

}  // namespace engine
