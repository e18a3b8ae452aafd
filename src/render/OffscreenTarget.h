#pragma once
// Draws into an RGBA (SDL ABGR8888) surface with SDL's software renderer: no display needed, used by
// `--headless`, the tests and the benchmarks.
//
// Implements: RenderTarget on an SDL surface. Not: vsync or presenting to a screen.

#include "render/RenderTarget.h"

struct SDL_Surface;

namespace render {

class OffscreenTarget final : public RenderTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget() override;
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // False when SDL could not make the surface or renderer (out of memory).
    bool Valid() const { return _renderer != nullptr; }
    SDL_Renderer* Renderer() override { return _renderer; }
    int Width() const override { return _width; }
    int Height() const override { return _height; }
    void Present() override;
    engine::Result<void> ReadPixelsInto(RgbaImage& image) override;
    bool KeepsFrameAfterPresent() const override { return true; }
    void Resize(int width, int height) override;

private:
    void Create();
    void Destroy();

    int _width;
    int _height;
    SDL_Surface* _surface = nullptr;
    SDL_Renderer* _renderer = nullptr;
};

}  // namespace render
