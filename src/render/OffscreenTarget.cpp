/*
 * Owns an SDL surface and the software renderer that draws into it, and copies the surface out as
 * tightly packed RGBA rows. Create and Destroy handle the two as a pair, and Resize replaces both.
 * If creation fails, both stay null and ReadPixelsInto returns a failure.
 */
#include "render/OffscreenTarget.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "engine/Log.h"

namespace render {

OffscreenTarget::OffscreenTarget(int width, int height) : _width(std::max(1, width)), _height(std::max(1, height)) {
    Create();
}

OffscreenTarget::~OffscreenTarget() { Destroy(); }

void OffscreenTarget::Create() {
    // ABGR8888 is R, G, B, A in memory on little-endian machines: the bytes PNG and the engine use.
    _surface = SDL_CreateRGBSurfaceWithFormat(0, _width, _height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!_surface) {
        engine::Log::Error(std::string("Offscreen: cannot make a surface: ") + SDL_GetError());
        return;
    }
    _renderer = SDL_CreateSoftwareRenderer(_surface);
    if (!_renderer) {
        engine::Log::Error(std::string("Offscreen: cannot make a software renderer: ") + SDL_GetError());
        // The surface goes too, because ReadPixelsInto checks only the surface before it uses the
        // renderer.
        SDL_FreeSurface(_surface);
        _surface = nullptr;
        return;
    }
    SDL_SetRenderDrawBlendMode(_renderer, SDL_BLENDMODE_BLEND);
}

void OffscreenTarget::Destroy() {
    // The renderer goes first because it draws into the surface.
    if (_renderer) SDL_DestroyRenderer(_renderer);
    if (_surface) SDL_FreeSurface(_surface);
    _renderer = nullptr;
    _surface = nullptr;
}

void OffscreenTarget::Present() {
    if (_renderer) SDL_RenderPresent(_renderer);
}

engine::Result<void> OffscreenTarget::ReadPixelsInto(RgbaImage& image) {
    if (!_surface) return engine::Failure("the offscreen surface could not be made");
    // SDL may hold draw calls back in a batch; without the flush the copy could lack the latest
    // ones.
    SDL_RenderFlush(_renderer);
    image.Width = _width;
    image.Height = _height;
    image.Pixels.resize(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height) * 4);
    const bool locked = SDL_MUSTLOCK(_surface) && SDL_LockSurface(_surface) == 0;
    const auto* src = static_cast<const std::uint8_t*>(_surface->pixels);
    for (int y = 0; y < _height; ++y) {
        // Copied row by row because the surface's pitch may be larger than width times 4, while
        // the image has no padding.
        std::memcpy(image.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(_width) * 4,
                    src + static_cast<std::ptrdiff_t>(y) * _surface->pitch, static_cast<std::size_t>(_width) * 4);
    }
    if (locked) SDL_UnlockSurface(_surface);
    return {};
}

void OffscreenTarget::Resize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    // An unchanged size keeps the renderer and the picture.
    if (width == _width && height == _height) return;
    // Sent while the old renderer still exists, since destroying it also frees its textures.
    NotifyRendererReset();
    Destroy();
    _width = width;
    _height = height;
    Create();
}

}  // namespace render
