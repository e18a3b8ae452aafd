/*
 * Copies one RGBA picture into another of a different size, first painting the target opaque black
 * and then laying the scaled source over its middle. Equal sizes skip all of that with one plain
 * copy.
 */
#include "practice/PictureFit.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace practice {

void FitPicture(std::span<const std::uint8_t> source, int sw, int sh, std::span<std::uint8_t> target, int tw, int th) {
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
    if (source.size() < static_cast<std::size_t>(sw) * sh * 4 || target.size() < static_cast<std::size_t>(tw) * th * 4) return;
    if (sw == tw && sh == th) {
        std::memcpy(target.data(), source.data(), static_cast<std::size_t>(tw) * th * 4);
        return;
    }
    // The fitted size and its offset in the target.
    const double scale = std::min(static_cast<double>(tw) / sw, static_cast<double>(th) / sh);
    // Rounded to the nearest pixel and kept at 1 or more: 640x480 into 1280x720 scales by 1.5 to
    // 960x720, with 160 black columns on either side.
    const int fw = std::clamp(static_cast<int>(sw * scale + 0.5), 1, tw);
    const int fh = std::clamp(static_cast<int>(sh * scale + 0.5), 1, th);
    const int ox = (tw - fw) / 2;
    const int oy = (th - fh) / 2;
    for (std::size_t i = 0; i < static_cast<std::size_t>(tw) * th; ++i) {
        target[i * 4 + 0] = target[i * 4 + 1] = target[i * 4 + 2] = 0;
        target[i * 4 + 3] = 255;
    }
    // Source columns are picked at pixel centres, once for all rows: from 4 columns to 2, the
    // picks are 1 and 3.
    std::vector<int> columns(fw);
    for (int x = 0; x < fw; ++x) columns[x] = std::min(sw - 1, static_cast<int>((x + 0.5) * sw / fw));
    for (int y = 0; y < fh; ++y) {
        const int sy = std::min(sh - 1, static_cast<int>((y + 0.5) * sh / fh));
        const std::uint8_t* row = source.data() + static_cast<std::size_t>(sy) * sw * 4;
        std::uint8_t* out = target.data() + (static_cast<std::size_t>(y + oy) * tw + ox) * 4;
        for (int x = 0; x < fw; ++x) std::memcpy(out + x * 4, row + columns[x] * 4, 4);
    }
}

}  // namespace practice
