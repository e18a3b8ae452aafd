#pragma once
// Writes an RGBA picture as a PNG file with libpng, through a temporary file beside the target
// that is renamed over it only when complete, so a cover file is either whole or absent. Called on
// the cover maker's worker threads; it touches nothing shared.

#include <cstdint>
#include <string>
#include <span>

#include "engine/Result.h"

namespace platform {

class CoverPngFile {
public:
    static engine::Result<void> Write(const std::string& path, int width, int height, std::span<const std::uint8_t> rgba);
};

}  // namespace platform
