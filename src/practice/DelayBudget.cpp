#include "practice/DelayBudget.h"

#include <algorithm>
#include <cmath>

namespace practice {

namespace {

int Rate(int refreshRate) { return refreshRate > 0 ? refreshRate : 30; }

double Kbps(int width, int height, int refreshRate, double bitsPerPixel) {
    return static_cast<double>(width) * height * Rate(refreshRate) * bitsPerPixel / 1000.0;
}

int Even(double value) { return std::max(2, static_cast<int>(value / 2) * 2); }

}  // namespace

int DelayBudget::QualityKbps(int width, int height, int refreshRate) {
    // Larger pictures of the same scene need fewer bits per pixel: the rate grows with the
    // pixel count to the power 0.8 from the 1280x720 reference.
    const double pixels = static_cast<double>(width) * height;
    const double scale = std::pow(pixels / (1280.0 * 720.0), 0.8);
    return static_cast<int>(std::lround(Kbps(1280, 720, refreshRate, QualityBitsPerPixel) * scale));
}

DelayPlan DelayBudget::Plan(int width, int height, int refreshRate, double delaySeconds, std::size_t budgetBytes) {
    DelayPlan plan;
    plan.BitrateKbps = QualityKbps(width, height, refreshRate);
    plan.Quality = QualityFactor;
    plan.StoredWidth = width;
    plan.StoredHeight = height;
    if (delaySeconds <= 0) return plan;
    const double fitKbps = static_cast<double>(budgetBytes) * 8.0 * Headroom / delaySeconds / 1000.0;
    if (plan.BitrateKbps <= fitKbps) return plan;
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
    plan.BitrateKbps = std::max(1, static_cast<int>(std::min<double>(quality, std::floor(fitKbps))));
    return plan;
}

}  // namespace practice
