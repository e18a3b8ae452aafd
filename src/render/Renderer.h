#pragma once
// Draws the engine's scenes with SDL2 from the engine's draw list: top-level canvases in draw
// order (then scene load order, then root order), nodes depth first in tree order. Images with their texture's UV rect, tint,
// alpha, rotation and mirroring (negative scale), sliced, filled, aspect-preserving and
// rounded-corner variants; text in the CJK font or the icon font, wrapped or cut to its rect; line
// renderers; flowers (engine::Blossom) opening with their Openness; clipping below RectMask nodes (scroll viewports) and CanvasGroup fading; the caret of
// the focused input field. Textures are uploaded only when their version changed.
//
// Implements: drawing and screenshots for a window or an offscreen target. Not: shaders,
// materials, anti-aliased edges of rotated or textured rounded shapes (those are polygons).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Result.h"
#include "render/RenderTarget.h"
#include "render/TextRenderer.h"
#include "render/TextureCache.h"

#include "engine/DrawList.h"

struct SDL_Color;
struct SDL_Texture;

namespace engine {
class App;
class InputField;
}

namespace render {

struct DrawStats {
    int Nodes = 0;        // active nodes visited
    int Images = 0;       // image quads drawn
    int TextRuns = 0;     // text elements drawn
    int Uploads = 0;      // texture uploads this frame
};

class Renderer {
public:
    // `target` must outlive the renderer.
    Renderer(RenderTarget& target, std::unique_ptr<TextRenderer> text);
    ~Renderer();

    // Draws one frame of the app's live scenes and presents it.
    void DrawFrame(const engine::App& app);
    // Draws without presenting (for read-back before Present and for benchmarks).
    void Draw(const engine::App& app);
    // The current frame as a PNG file. An offscreen target keeps its last frame; a window's frame
    // is drawn again and read back before it is shown.
    engine::Result<void> Screenshot(const std::string& path);
    engine::Result<RgbaImage> Capture();

    // Called with every drawn frame, read back before it is presented (a screen recorder's input).
    // Reading back costs a copy of the frame: set it only while needed; an empty function stops it.
    using FrameListener = std::function<void(const RgbaImage& frame)>;
    void SetFrameListener(FrameListener listener) { _frameListener = std::move(listener); }

    // Lets the engine's layout measure text with the real fonts (until the renderer is destroyed).
    void InstallTextMeasurer(engine::App& app);

    const DrawStats& LastStats() const { return _stats; }
    TextRenderer& Text() { return *_text; }
    TextureCache& Textures() { return _textures; }
    RenderTarget& Target() { return _target; }
    // The blink phase of the caret is taken from this time in seconds (the app's real clock).
    void SetTime(double seconds) { _time = seconds; }

private:
    void DrawImage(const engine::DrawItem& item);
    void DrawText(const engine::DrawItem& item);
    void DrawLines(const engine::DrawItem& item);
    void DrawBlossom(const engine::DrawItem& item);
    void DrawCaret(const engine::InputField& field);
    // Solid rounded rectangles on screen axes: anti-aliased corner pieces and plain bands.
    void DrawRoundedSolid(const engine::Affine2D& m, const engine::Rect& local, SDL_Color color, float radiusUnits);
    SDL_Texture* Corner(int radiusPixels);
    void ClearCorners();
    void ReleaseTextures();

    RenderTarget& _target;
    std::unique_ptr<TextRenderer> _text;
    TextureCache _textures;
    DrawStats _stats;
    std::vector<engine::DrawItem> _items;
    std::map<int, SDL_Texture*> _corners;  // quarter discs by radius in pixels
    struct Measured {
        engine::Vec2 Size;  // pixels
        std::uint64_t LastUsed = 0;
    };
    std::unordered_map<std::string, Measured> _measured;  // text sizes for the layout pass
    std::uint64_t _frame = 0;
    const engine::App* _lastApp = nullptr;
    engine::App* _measuredApp = nullptr;
    double _time = 0;
    FrameListener _frameListener;
    RgbaImage _readBack;  // the frame listener's frame, its buffer kept from frame to frame
};

}  // namespace render
