#pragma once
// Brings an RGBA picture of one size into a texture of another, keeping its aspect: scaled to fit
// and centred, the bars left black (a camera that delivers another size than the one asked for).

#include <cstdint>
#include <span>

namespace practice {

// Nearest-neighbour scaling; reads only inside `source` (sw x sh) and writes all of `target`
// (tw x th). Sizes that do not match the spans leave the target unchanged.
void FitPicture(std::span<const std::uint8_t> source, int sw, int sh, std::span<std::uint8_t> target, int tw, int th);

}  // namespace practice
