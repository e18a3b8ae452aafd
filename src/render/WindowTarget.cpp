/*
 * Opens an SDL window with a renderer attached and acts as a drawing target on it. Open does the
 * fallible steps in order (video, size, window, renderer) and hands both handles to the object,
 * which owns them from then on. Sizes are asked from SDL at each call, not stored, so a resize by
 * the user needs no handling here. Pixels have to be read before Present, as the frame is not kept
 * after it.
 */
#include "render/WindowTarget.h"

#include <SDL.h>

#include <algorithm>
#include <memory>

#include "engine/Log.h"

namespace render {

engine::Result<std::unique_ptr<WindowTarget>> WindowTarget::Open(const std::string& title, int width, int height) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return engine::Failure(std::string("SDL video: ") + SDL_GetError());
    }
    // Scale the phone-like window down when the screen is lower than it (keeping its aspect ratio).
    SDL_Rect usable{0, 0, width, height};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // The 1.0 keeps a small window from being enlarged. A 720x1520 window on a usable 1280x800
        // gets fit = 760 / 1520 = 0.5 and opens at 360x760.
        const double fit = std::min({1.0, 0.95 * usable.w / width, 0.95 * usable.h / height});
        width = std::max(1, static_cast<int>(width * fit));
        height = std::max(1, static_cast<int>(height * fit));
    }
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!window) return engine::Failure(std::string("cannot open a window: ") + SDL_GetError());
    bool accelerated = true;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) {
        accelerated = false;
        engine::Log::Warning(std::string("Window: no GPU renderer (") + SDL_GetError() + "), drawing in software");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) {
        // Copied before the window is destroyed, because later SDL calls may replace the error
        // text.
        const std::string error = SDL_GetError();
        SDL_DestroyWindow(window);
        return engine::Failure("cannot make a renderer for the window: " + error);
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        engine::Log::Info(std::string("Window: renderer ") + (info.name ? info.name : "?"));
    }
    // Applies to filled rects and lines; textures carry a blend mode of their own.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<WindowTarget>(new WindowTarget(window, renderer, accelerated));
}

WindowTarget::WindowTarget(SDL_Window* window, SDL_Renderer* renderer, bool accelerated)
    : _window(window), _renderer(renderer), _accelerated(accelerated) {}

WindowTarget::~WindowTarget() {
    // The renderer draws into the window, so it goes first.
    SDL_DestroyRenderer(_renderer);
    SDL_DestroyWindow(_window);
}

// In pixels, which can exceed WindowWidth() on high-density screens; 0 if SDL cannot tell.
int WindowTarget::Width() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(_renderer, &w, &h);
    return w;
}

int WindowTarget::Height() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(_renderer, &w, &h);
    return h;
}

int WindowTarget::WindowWidth() const {
    int w = 0;
    SDL_GetWindowSize(_window, &w, nullptr);
    return w;
}

int WindowTarget::WindowHeight() const {
    int h = 0;
    SDL_GetWindowSize(_window, nullptr, &h);
    return h;
}

void WindowTarget::Present() { SDL_RenderPresent(_renderer); }

// The image is resized before the read, so after a failure its size is set but its pixels are not
// a frame.
engine::Result<void> WindowTarget::ReadPixelsInto(RgbaImage& image) {
    image.Width = Width();
    image.Height = Height();
    image.Pixels.resize(static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4);
    if (SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, image.Pixels.data(), image.Width * 4) != 0) {
        return engine::Failure(std::string("cannot read the window's pixels: ") + SDL_GetError());
    }
    return {};
}

void WindowTarget::Resize(int width, int height) {
    // SDL rejects sizes below 1, hence the clamp.
    SDL_SetWindowSize(_window, std::max(1, width), std::max(1, height));
}

void WindowTarget::SetResizable(bool resizable) { SDL_SetWindowResizable(_window, resizable ? SDL_TRUE : SDL_FALSE); }

}  // namespace render
