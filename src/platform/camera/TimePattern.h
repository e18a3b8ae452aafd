#pragma once
// A capture time written into a picture as a row of black and white blocks, so that a test, the
// benchmark or a screenshot check can read back which moment a shown picture was captured at, even
// after lossy coding and scaling. The row sits in the top-left corner: a white and a black guard
// block, then 32 blocks holding the time in milliseconds, most significant bit first (white = 1).

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

class TimePattern {
public:
    static constexpr int Bits = 32;

    // The side of one block in pixels for a picture of the given width.
    static int BlockSize(int width);
    // Writes `milliseconds` (taken modulo 2^32) into an RGBA picture; pictures narrower than the
    // row are left unchanged.
    static void Write(std::span<std::uint8_t> rgba, int width, int height, std::uint32_t milliseconds);
    // Reads the row back; nullopt when the guard blocks are not found (no pattern, or the picture
    // is too small).
    static std::optional<std::uint32_t> Read(std::span<const std::uint8_t> rgba, int width, int height);
};

}  // namespace platform
