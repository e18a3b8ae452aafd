#pragma once
// Generated RGBA pictures for the recorder tests and tools: a gradient with a bar that moves with
// the picture's number (so every frame differs), or noise (which no encoder can squeeze, to fill a
// disk quickly).

#include <cstdint>
#include <random>
#include <vector>

namespace recorder_test {

inline std::vector<std::uint8_t> MovingBar(int width, int height, int index) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    const int bar = (index * 16) % width;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = rgba.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const bool onBar = x >= bar && x < bar + 40;
            row[x * 4 + 0] = onBar ? 255 : static_cast<std::uint8_t>(x * 255 / width);
            row[x * 4 + 1] = onBar ? 255 : static_cast<std::uint8_t>(y * 255 / height);
            row[x * 4 + 2] = onBar ? 255 : 96;
            row[x * 4 + 3] = 255;
        }
    }
    return rgba;
}

inline std::vector<std::uint8_t> Noise(int width, int height, unsigned seed) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    std::minstd_rand random(seed);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        const auto value = random();
        rgba[i] = static_cast<std::uint8_t>(value);
        rgba[i + 1] = static_cast<std::uint8_t>(value >> 8);
        rgba[i + 2] = static_cast<std::uint8_t>(value >> 16);
        rgba[i + 3] = 255;
    }
    return rgba;
}

}  // namespace recorder_test
