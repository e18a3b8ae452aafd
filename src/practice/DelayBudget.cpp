#include "practice/DelayBudget.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace practice {

namespace {

int Rate(int refreshRate) { return refreshRate > 0 ? refreshRate : 30; }

double Kbps(int width, int height, int refreshRate, double bitsPerPixel) {
    return static_cast<double>(width) * height * Rate(refreshRate) * bitsPerPixel / 1000.0;
}

int Even(double value) { return std::max(2, static_cast<int>(value / 2) * 2); }

// The coder's CPU time per second of 4:2:0 pictures, per preset, as the pixel and bit rates drive
// it: seconds per 10^6 pixels and per 10^6 bits (encoder, decoder and both colour conversions),
// measured with bench/delay_buffer on two cores of a loaded machine and rounded up. `Worth` is the share
// of its rate at which a stream of the slower preset looks as good: ultrafast needs about twice
// superfast's rate for the same PSNR at a bit per pixel (three times at a fifth of one), but costs
// so much less per bit that at high rates it gives the better picture within the same CPU time.
struct PresetCost {
    const char* Name;
    double PerMegapixel;
    double PerMegabit;
    double Worth;
};
constexpr PresetCost Presets[] = {
    {"superfast", 0.0140, 0.019, 1.0},
    {"ultrafast", 0.0080, 0.0045, 0.5},
};

struct Coding {
    const char* Preset;
    double Kbps;
};

// The preset and rate that give the best picture within CoderCores, spending at most `wantedKbps`.
Coding BestCoding(int width, int height, int refreshRate, double wantedKbps) {
    const double megapixels = static_cast<double>(width) * height * Rate(refreshRate) / 1e6;
    Coding best{Presets[std::size(Presets) - 1].Name, 0};
    double bestWorth = -1;
    for (const auto& preset : Presets) {
        const double sustained = (DelayBudget::CoderCores - preset.PerMegapixel * megapixels) / preset.PerMegabit * 1000;
        if (sustained <= 0) continue;
        const double kbps = std::min(sustained, wantedKbps);
        if (kbps * preset.Worth > bestWorth) {
            bestWorth = kbps * preset.Worth;
            best = {preset.Name, kbps};
        }
    }
    // A picture rate no preset sustains still gets the fastest one, at the quality rate: the
    // stream falls behind and steps down (platform DelayCodec), but it is shown.
    if (best.Kbps <= 0) best.Kbps = std::min(wantedKbps, static_cast<double>(DelayBudget::QualityKbps(width, height, refreshRate)));
    return best;
}

}  // namespace

int DelayBudget::QualityKbps(int width, int height, int refreshRate) {
    // Larger pictures of the same scene need fewer bits per pixel: the rate grows with the
    // pixel count to the power 0.8 from the 1280x720 reference.
    const double pixels = static_cast<double>(width) * height;
    const double scale = std::pow(pixels / (1280.0 * 720.0), 0.8);
    return static_cast<int>(std::lround(Kbps(1280, 720, refreshRate, QualityBitsPerPixel) * scale));
}

int DelayBudget::CodingKbps(int width, int height, int refreshRate, const char** preset) {
    const auto coding = BestCoding(width, height, refreshRate, 1e12);
    if (preset) *preset = coding.Preset;
    return std::max(1, static_cast<int>(coding.Kbps));
}

DelayPlan DelayBudget::Plan(int width, int height, int refreshRate, double delaySeconds, std::size_t budgetBytes,
                            double replaySeconds) {
    DelayPlan plan;
    plan.Quality = QualityFactor;
    plan.StoredWidth = width;
    plan.StoredHeight = height;
    plan.PlannedSeconds = std::max({delaySeconds, replaySeconds, 0.0});
    const double fitKbps = plan.PlannedSeconds > 0
                               ? static_cast<double>(budgetBytes) * 8.0 * Headroom / plan.PlannedSeconds / 1000.0
                               : 1e12;
    if (fitKbps >= QualityKbps(width, height, refreshRate)) {
        const auto coding = BestCoding(width, height, refreshRate, std::floor(fitKbps));
        plan.BitrateKbps = std::max(1, static_cast<int>(coding.Kbps));
        plan.Preset = coding.Preset;
        return plan;
    }
    plan.Lowered = true;
    double storedWidth = width;
    double storedHeight = height;
    // Halve the stored size while the rate that fits is too low for it, down to a small floor.
    while (fitKbps < Kbps(static_cast<int>(storedWidth), static_cast<int>(storedHeight), refreshRate, MinimumBitsPerPixel) &&
           storedWidth / 2 >= 80 && storedHeight / 2 >= 60) {
        storedWidth /= 2;
        storedHeight /= 2;
    }
    plan.StoredWidth = Even(storedWidth);
    plan.StoredHeight = Even(storedHeight);
    const int quality = QualityKbps(plan.StoredWidth, plan.StoredHeight, refreshRate);
    const auto coding = BestCoding(plan.StoredWidth, plan.StoredHeight, refreshRate, std::min<double>(quality, std::floor(fitKbps)));
    plan.BitrateKbps = std::max(1, static_cast<int>(coding.Kbps));
    plan.Preset = coding.Preset;
    return plan;
}

}  // namespace practice
