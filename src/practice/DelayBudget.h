#pragma once
// How the delayed camera picture is stored for a given delay within the memory budget: the bit
// rate, and the size the pictures are coded at. At the target quality a stream needs about
// QualityBitsPerPixel bits per pixel; when the delay would not fit the budget at that rate the
// rate is lowered, and below MinimumBitsPerPixel the stored size is halved (and halved again)
// instead, so any delay still fits and is still shown.

#include <cstddef>

namespace practice {

struct DelayPlan {
    int BitrateKbps = 0;   // the most the stream may use
    int Quality = 0;       // constant-quality factor within that rate; 0: constant rate
    int StoredWidth = 0;
    int StoredHeight = 0;
    bool Lowered = false;  // below the target quality: the rate or the size was lowered
};

class DelayBudget {
public:
    // Bits per pixel at which H.264 (x264 superfast, zero latency) keeps a noisy 1280x720 camera
    // picture at about 38 dB (measured by bench/delay_buffer); see QualityKbps for other sizes.
    static constexpr double QualityBitsPerPixel = 0.2;
    // x264's constant-quality factor that keeps camera pictures above 38 dB; the bit rate above
    // caps it.
    static constexpr int QualityFactor = 18;
    // Below this the picture breaks up; a smaller stored size looks better.
    static constexpr double MinimumBitsPerPixel = 0.06;
    // Part of the budget planned for; the rest absorbs the encoder's rate swings.
    static constexpr double Headroom = 0.85;

    // The bit rate at the target quality for pictures of this size.
    static int QualityKbps(int width, int height, int refreshRate);
    // The plan for keeping `delaySeconds` of pictures within `budgetBytes`.
    static DelayPlan Plan(int width, int height, int refreshRate, double delaySeconds, std::size_t budgetBytes);
};

}  // namespace practice
