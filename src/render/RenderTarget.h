#pragma once
// Where a frame is drawn: an SDL renderer with an output size in pixels, that can present the frame
// and read it back as RGBA. Two kinds: a window (WindowTarget) and an
// offscreen software surface (OffscreenTarget) for headless runs and tests.

#include <cstdint>
#include <functional>

#include "engine/Result.h"
#include "render/PngWriter.h"

struct SDL_Renderer;

namespace render {

class RenderTarget {
public:
    virtual ~RenderTarget() = default;

    virtual SDL_Renderer* Renderer() = 0;
    // The drawable size in pixels (the display size the engine lays out for).
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Shows the frame (window) or finishes drawing it into the surface (offscreen).
    virtual void Present() = 0;
    // The drawn frame as RGBA. Window targets must be read before Present.
    engine::Result<RgbaImage> ReadPixels() {
        RgbaImage image;
        if (auto read = ReadPixelsInto(image); !read) return engine::Failure(read.Error());
        return image;
    }
    // The same into `image`, whose buffer is kept when it has the size already: a frame read
    // back every frame (a screen recording at 2x is 5 MB) then costs a copy and no allocation.
    virtual engine::Result<void> ReadPixelsInto(RgbaImage& image) = 0;
    // Whether ReadPixels works after Present (offscreen) or only before it (window).
    virtual bool KeepsFrameAfterPresent() const = 0;
    // Changes the size. Offscreen targets make a new renderer for it, which takes every texture
    // of the old one along: the reset handler runs just before, so their owners can let go.
    virtual void Resize(int width, int height) = 0;
    void SetRendererResetHandler(std::function<void()> handler) { _resetHandler = std::move(handler); }

protected:
    void NotifyRendererReset() {
        if (_resetHandler) _resetHandler();
    }

private:
    std::function<void()> _resetHandler;
};

}  // namespace render
