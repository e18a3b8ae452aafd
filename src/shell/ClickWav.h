#pragma once
// Writes the buttons' click sound as a small WAV file: a 35 ms tick of a decaying 2.2 kHz tone with
// a sharp attack, 16-bit mono at 44.1 kHz. Made on first run instead of shipping a binary asset.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Result.h"

namespace shell {

class ClickWav {
public:
    static constexpr int SampleRate = 44100;
    static constexpr double LengthSeconds = 0.035;

    // The 16-bit samples of the click.
    static std::vector<std::int16_t> Samples();
    // The whole file: RIFF header, fmt chunk, data chunk.
    static std::vector<std::uint8_t> FileBytes();
    // Writes the file unless one of the right size is already there.
    static engine::Result<void> Ensure(const std::string& path);
};

}  // namespace shell
