#pragma once
// How the delayed camera picture is stored for a given delay within the memory budget: the bit
// rate cap, the constant-quality factor under it, the x264 preset, the colour resolution and the
// size the pictures are coded at. The plan spends what the budget allows for the longer of the
// delay and the replay window, up to what the coder sustains in real time in its share of a
// two-core machine; when even the rate for the target quality does not fit, the rate is lowered,
// and below MinimumBitsPerPixel the stored size is halved (and halved again) instead, so any delay
// still fits and is still shown.

#include <cstddef>

namespace practice {

struct DelayPlan {
    int BitrateKbps = 0;       // the most the stream may use
    int Quality = 0;           // constant-quality factor within that rate; 0: constant rate
    const char* Preset = "";   // x264 preset the coder sustains at that rate
    bool FullChroma = false;   // colour at full resolution (4:4:4) rather than 4:2:0; see Plan
    int StoredWidth = 0;
    int StoredHeight = 0;
    double PlannedSeconds = 0;  // the seconds of pictures the budget is planned for
    bool Lowered = false;       // below the target quality: the rate or the size was lowered
};

class DelayBudget {
public:
    // Bits per pixel at which H.264 (x264 superfast, zero latency) keeps a noisy 1280x720 camera
    // picture at about 38 dB (measured by bench/delay_buffer); see QualityKbps for other sizes.
    // Below this rate the plan is lowered and a warning logged.
    static constexpr double QualityBitsPerPixel = 0.2;
    // CPU time the coder (encoder, decoder and colour conversions) may take per second of
    // pictures: within one core of a two-core machine (the other being the app's), with a tenth
    // kept for the machine's own swings.
    static constexpr double CoderCores = 0.9;
    // x264's constant-quality factor: low enough that noisy camera pictures reach the rate cap
    // above (the cap then sets the quality), high enough that a still, clean picture is stored
    // in far less.
    static constexpr int QualityFactor = 12;
    // Below this the picture breaks up; a smaller stored size looks better.
    static constexpr double MinimumBitsPerPixel = 0.06;
    // Part of the budget planned for; the rest absorbs the encoder's rate swings.
    static constexpr double Headroom = 0.85;
    // Seconds of pictures kept for replay by default: the plan never spends more per second than
    // this long a stretch allows, so replaying it stays within the budget.
    static constexpr double DefaultReplaySeconds = 60;

    // The bit rate at the target quality for pictures of this size.
    static int QualityKbps(int width, int height, int refreshRate);
    // The most the coder sustains within CoderCores for pictures of this size, with the preset
    // it takes for them (the one that gives the best picture within that CPU time).
    static int CodingKbps(int width, int height, int refreshRate, const char** preset = nullptr);
    // The plan for keeping max(`delaySeconds`, `replaySeconds`) of pictures within `budgetBytes`.
    // The colour is always stored at 4:2:0: with the coder's own colour conversions (a 2x2 mean
    // there, bilinear back) 4:2:0 looks as good as 4:4:4 at the same stream size at every delay,
    // in less CPU time, and a clip cut from it plays in browsers and on phones as it is.
    static DelayPlan Plan(int width, int height, int refreshRate, double delaySeconds, std::size_t budgetBytes,
                          double replaySeconds = DefaultReplaySeconds);
};

}  // namespace practice
