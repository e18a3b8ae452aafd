#pragma once
// Decodes PNG (libpng) and JPEG (TurboJPEG) pictures into the engine's 8-bit RGBA textures. The
// format is told by the data's signature, not by a file name. Pictures larger than MaxSide on a
// side are refused before any pixel memory is taken, so a hostile header cannot exhaust memory.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/Result.h"
#include "engine/Texture.h"

namespace platform {

class PictureDecoder {
public:
    static constexpr int MaxSide = 16384;

    // Replaces `texture`'s size and pixels with the picture; on failure the texture is unchanged.
    static engine::Result<void> DecodeInto(engine::Texture& texture, std::span<const std::uint8_t> data);
    static engine::Result<std::shared_ptr<engine::Texture>> Decode(std::span<const std::uint8_t> data);
    // Reads a whole file and decodes it.
    static engine::Result<std::shared_ptr<engine::Texture>> DecodeFile(const std::string& path);

    static bool IsPng(std::span<const std::uint8_t> data);
    static bool IsJpeg(std::span<const std::uint8_t> data);
};

}  // namespace platform
