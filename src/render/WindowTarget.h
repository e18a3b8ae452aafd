#pragma once
// The app window: an SDL window with a GPU renderer when one is available (software otherwise),
// presented with vsync. Its drawable size is the display size.
//
// Implements: RenderTarget on an SDL window. Not: several windows, full-screen switching.

#include <memory>
#include <string>

#include "render/RenderTarget.h"

struct SDL_Window;

namespace render {

class WindowTarget final : public RenderTarget {
public:
    // Opens a resizable window of about width x height screen units, scaled down to fit the screen.
    static engine::Result<std::unique_ptr<WindowTarget>> Open(const std::string& title, int width, int height);
    ~WindowTarget() override;
    WindowTarget(const WindowTarget&) = delete;
    WindowTarget& operator=(const WindowTarget&) = delete;

    SDL_Window* Window() { return _window; }
    SDL_Renderer* Renderer() override { return _renderer; }
    int Width() const override;
    int Height() const override;
    void Present() override;
    engine::Result<void> ReadPixelsInto(RgbaImage& image) override;
    bool KeepsFrameAfterPresent() const override { return false; }
    // Sets the window's size in screen units (the drawable may be larger on high-density screens).
    void Resize(int width, int height) override;
    void SetResizable(bool resizable);
    // The window's size in screen units.
    int WindowWidth() const;
    int WindowHeight() const;
    bool Accelerated() const { return _accelerated; }

private:
    WindowTarget(SDL_Window* window, SDL_Renderer* renderer, bool accelerated);

    SDL_Window* _window;
    SDL_Renderer* _renderer;
    bool _accelerated;
};

}  // namespace render
