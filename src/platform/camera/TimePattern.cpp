/*
 * Write and Read share one layout, worked out from the picture's width: three rows of blocks at
 * the top, with the guards and bits in the middle one and grey around them. Both ask Fits first,
 * so the block helpers can index pixels without checks of their own. Read compares the mean
 * brightness of each block's centre with wide thresholds, which is what lets the value survive
 * moderate changes to the pixels.
 */
#include "platform/camera/TimePattern.h"

#include <algorithm>

namespace platform {

namespace {

// Blocks of the row: two guards and the bits, framed by one block of grey on every side.
constexpr int RowBlocks = 2 + TimePattern::Bits;

void FillBlock(std::span<std::uint8_t> rgba, int width, int x0, int y0, int size, std::uint8_t value) {
    for (int y = y0; y < y0 + size; ++y) {
        std::uint8_t* row = rgba.data() + (static_cast<std::size_t>(y) * width + x0) * 4;
        for (int x = 0; x < size; ++x) {
            row[x * 4 + 0] = value;
            row[x * 4 + 1] = value;
            row[x * 4 + 2] = value;
            row[x * 4 + 3] = 255;
        }
    }
}

// Mean luma of the middle half of a block, which stays clear of ringing at the block's edges.
int BlockLuma(std::span<const std::uint8_t> rgba, int width, int x0, int y0, int size) {
    const int inset = size / 4;
    long sum = 0;
    int count = 0;
    for (int y = y0 + inset; y < y0 + size - inset; ++y) {
        for (int x = x0 + inset; x < x0 + size - inset; ++x) {
            const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            // The weights add up to 256, so the shift brings the sum back to 0 to 255.
            sum += (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8;
            ++count;
        }
    }
    return count ? static_cast<int>(sum / count) : 0;
}

// With its frame the row is 36 blocks wide, so at the smallest block of 4 pixels a picture must
// measure at least 144x12.
bool Fits(std::size_t bytes, int width, int height) {
    const int block = TimePattern::BlockSize(width);
    return width > 0 && height > 0 && bytes >= static_cast<std::size_t>(width) * height * 4 &&
           (RowBlocks + 2) * block <= width && 3 * block <= height && block >= 4;
}

}  // namespace

int TimePattern::BlockSize(int width) { return std::max(4, width / 48); }

void TimePattern::Write(std::span<std::uint8_t> rgba, int width, int height, std::uint32_t milliseconds) {
    if (!Fits(rgba.size(), width, height)) return;
    const int block = BlockSize(width);
    // A grey frame one block wide keeps the background from touching the row.
    for (int i = 0; i < RowBlocks + 2; ++i) {
        FillBlock(rgba, width, i * block, 0, block, 128);
        FillBlock(rgba, width, i * block, 2 * block, block, 128);
    }
    FillBlock(rgba, width, 0, block, block, 128);
    FillBlock(rgba, width, (RowBlocks + 1) * block, block, block, 128);
    FillBlock(rgba, width, block, block, block, 255);
    FillBlock(rgba, width, 2 * block, block, block, 0);
    for (int bit = 0; bit < Bits; ++bit) {
        // Bit 0 of the loop is the leftmost block and takes bit 31 of the value.
        const bool one = (milliseconds >> (Bits - 1 - bit)) & 1u;
        FillBlock(rgba, width, (3 + bit) * block, block, block, one ? 255 : 0);
    }
}

std::optional<std::uint32_t> TimePattern::Read(std::span<const std::uint8_t> rgba, int width, int height) {
    if (!Fits(rgba.size(), width, height)) return std::nullopt;
    const int block = BlockSize(width);
    // An evenly coloured corner cannot pass, since the first guard must be bright and its
    // neighbour dark.
    if (BlockLuma(rgba, width, block, block, block) < 192 || BlockLuma(rgba, width, 2 * block, block, block) > 64) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int bit = 0; bit < Bits; ++bit) {
        // Each block shifts the earlier ones up: final blocks of white, black, white after zeros
        // give 1, 2, then 5.
        value = (value << 1) | (BlockLuma(rgba, width, (3 + bit) * block, block, block) >= 128 ? 1u : 0u);
    }
    return value;
}

}  // namespace platform
