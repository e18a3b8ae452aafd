/*
 * Holds RGBA bytes in one vector and raises the version after a successful change made here. The
 * two loading methods check the byte count before touching a member, so a failed call leaves
 * picture and version as they were.
 */
#include "engine/Texture.h"

#include <algorithm>
#include <cstring>

namespace engine {

Texture::Texture(int width, int height) { Resize(width, height); }

std::shared_ptr<Texture> Texture::Create(int width, int height) { return std::make_shared<Texture>(width, height); }

Result<void> Texture::LoadPixels(int width, int height, std::span<const std::uint8_t> rgba) {
    if (width < 0 || height < 0) return Failure("texture size must not be negative");
    // Widening before multiplying matters: 40000 x 30000 x 4 is 4.8 billion, more than a 32-bit
    // int holds.
    const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (rgba.size() != expected) {
        return Failure("texture data has " + std::to_string(rgba.size()) + " bytes, " + std::to_string(width) + "x" +
                     std::to_string(height) + " RGBA needs " + std::to_string(expected));
    }
    _width = width;
    _height = height;
    _pixels.assign(rgba.begin(), rgba.end());
    ++_version;
    return {};
}

Result<void> Texture::SetPixels(std::span<const std::uint8_t> rgba) {
    if (rgba.size() != _pixels.size()) {
        return Failure("texture data has " + std::to_string(rgba.size()) + " bytes, the texture holds " +
                     std::to_string(_pixels.size()));
    }
    // An empty span may have a null pointer, which memcpy must not be given.
    if (!rgba.empty()) std::memcpy(_pixels.data(), rgba.data(), rgba.size());
    ++_version;
    return {};
}

void Texture::Resize(int width, int height) {
    _width = std::max(width, 0);
    _height = std::max(height, 0);
    _pixels.assign(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height) * 4, 0);
    ++_version;
}

void Texture::Fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Adding 3 to i, not subtracting it from the size, keeps an empty texture from wrapping
    // around.
    for (std::size_t i = 0; i + 3 < _pixels.size(); i += 4) {
        _pixels[i] = r;
        _pixels[i + 1] = g;
        _pixels[i + 2] = b;
        _pixels[i + 3] = a;
    }
    ++_version;
}

}  // namespace engine
