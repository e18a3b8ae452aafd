#pragma once
// A picture in memory: width x height pixels of 8-bit RGBA, rows top to bottom. The version number
// grows with every change, so the renderer uploads a texture again only when it changed. Shared
// between images with std::shared_ptr; whoever made it (a screen, a camera, a player) owns it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Result.h"

namespace engine {

class Texture {
public:
    Texture() = default;
    Texture(int width, int height);
    static std::shared_ptr<Texture> Create(int width, int height);

    int Width() const { return _width; }
    int Height() const { return _height; }
    std::uint64_t Version() const { return _version; }
    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    std::span<const std::uint8_t> Pixels() const { return _pixels; }
    // Direct write access; call Apply() after writing so that the change is drawn.
    std::span<std::uint8_t> MutablePixels() { return _pixels; }
    // Marks the pixels as changed (the upload point).
    void Apply() { ++_version; }

    // Replaces size and content. Fails (and keeps the old picture) when the data is not
    // width * height * 4 bytes or a size is negative.
    Result<void> LoadPixels(int width, int height, std::span<const std::uint8_t> rgba);
    // Overwrites the content at the current size; fails when the size differs.
    Result<void> SetPixels(std::span<const std::uint8_t> rgba);
    // New size with cleared (transparent black) content.
    void Resize(int width, int height);
    // Every pixel set to one colour.
    void Fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

private:
    int _width = 0;
    int _height = 0;
    std::vector<std::uint8_t> _pixels;
    std::uint64_t _version = 1;
    std::string _name;
};

}  // namespace engine
