/*
 * Draws an engine app's frame through SDL onto a render target. Draw turns the app into a flat
 * list of items, sets the clip each one needs and hands it to the drawing method for its kind;
 * these end in DrawQuad, a rounded shape or a triangle mesh. Textures, corner discs and measured
 * text sizes are kept between frames, and the textures are released before the target replaces its
 * SDL renderer. DrawFrame shows the result and passes it to a listener, while Capture reads it
 * back, drawing again first where the target loses its frame on Present.
 */
#include "render/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/DrawList.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Blossom.h"
#include "engine/LineRenderer.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"

namespace render {

using engine::Affine2D;
using engine::Color;
using engine::Node;
using engine::Rect;
using engine::Vec2;

namespace {

constexpr float Epsilon = 1e-4f;

SDL_Color ToSdl(Color c, float alpha) {
    return SDL_Color{Color::Byte(c.r), Color::Byte(c.g), Color::Byte(c.b), Color::Byte(c.a * alpha)};
}

// Tests the off-diagonal terms only, so scaling, mirroring and a half turn pass: at 180 degrees a
// and d are -1 and DrawQuad sees two flips. A quarter turn fails and is drawn as triangles.
bool IsAxisAligned(const Affine2D& m) { return std::fabs(m.b) < Epsilon && std::fabs(m.c) < Epsilon; }

struct Quad {
    Rect Local;               // in the node's own units
    Rect Uv{0, 0, 1, 1};      // normalised texture rect
};

// What DrawQuad and DrawRounded paint with. Without a Texture they fill with the plain colour.
// Width and Height turn normalised texture coordinates into pixels.
struct Surface {
    SDL_Texture* Texture = nullptr;
    int Width = 0;
    int Height = 0;
    bool Opaque = false;  // every pixel's alpha is 255
    int Mirror = 0;       // SDL_RendererFlip bits by which Texture holds the picture mirrored
    // The picture mirrored by other bits (0: as it is); empty where there is no such copy (text).
    std::function<Surface(int mirror)> Mirrored = {};
};

// Blending an opaque colour or an untinted opaque texture gives exactly its own pixels, and
// SDL's software renderer copies and fills far faster without it (a full-screen fill or a
// scaled video picture at 2x costs several milliseconds blended).
SDL_BlendMode BlendFor(const Surface& surface, SDL_Color color) {
    const bool opaque = color.a == 255 && (!surface.Texture || surface.Opaque);
    return opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
}

// A fill in the draw colour, without blending when the colour is opaque. The renderer's draw blend
// mode stays BLEND for everything else.
template <class Rect, class Fill>
void FillRect(SDL_Renderer* r, const Rect& rect, SDL_Color color, Fill fill) {
    SDL_SetRenderDrawColor(r, color.r, color.g, color.b, color.a);
    if (color.a == 255) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    fill(r, &rect);
    // Triangles without a texture use the draw blend mode too, so leaving NONE behind would make
    // later translucent shapes overwrite what is under them.
    if (color.a == 255) SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
}
void FillRect(SDL_Renderer* r, const SDL_FRect& rect, SDL_Color color) { FillRect(r, rect, color, SDL_RenderFillRectF); }
void FillRect(SDL_Renderer* r, const SDL_Rect& rect, SDL_Color color) { FillRect(r, rect, color, SDL_RenderFillRect); }

// One rectangle of a node: axis-aligned ones go through RenderCopy/FillRect (fast in the software
// renderer, exact for text); rotated ones become two textured triangles.
void DrawQuad(SDL_Renderer* r, const Surface& surface, const Affine2D& m, const Quad& quad, SDL_Color color,
              bool pixelExact = false) {
    if (quad.Local.width == 0 || quad.Local.height == 0 || color.a == 0) return;
    if (IsAxisAligned(m)) {
        // With the off-diagonal terms near zero each axis maps alone. A negative scale or size
        // brings the edges out swapped; they are put back in order and the swap is kept as a flip
        // bit.
        float x0 = m.a * quad.Local.x + m.tx;
        float x1 = m.a * (quad.Local.x + quad.Local.width) + m.tx;
        float y0 = m.d * quad.Local.y + m.ty;
        float y1 = m.d * (quad.Local.y + quad.Local.height) + m.ty;
        int flip = SDL_FLIP_NONE;
        if (x1 < x0) {
            std::swap(x0, x1);
            flip |= SDL_FLIP_HORIZONTAL;
        }
        if (y1 < y0) {
            std::swap(y0, y1);
            flip |= SDL_FLIP_VERTICAL;
        }
        if (!surface.Texture) {
            FillRect(r, SDL_FRect{x0, y0, x1 - x0, y1 - y0}, color);
            return;
        }
        Rect uv = quad.Uv;
        // A negative texture size also means mirrored. XOR lets it cancel a mirrored position:
        // both together give an unflipped picture.
        if (uv.width < 0) {
            uv.x += uv.width;
            uv.width = -uv.width;
            flip ^= SDL_FLIP_HORIZONTAL;
        }
        if (uv.height < 0) {
            uv.y += uv.height;
            uv.height = -uv.height;
            flip ^= SDL_FLIP_VERTICAL;
        }
        // The part in texture pixels, at least 1 by 1 so that a thin slice does not round to
        // nothing. Uv x 0.25 and width 0.5 on a 64 pixel wide texture give x 16, w 32.
        SDL_Rect src{static_cast<int>(std::lround(uv.x * surface.Width)), static_cast<int>(std::lround(uv.y * surface.Height)),
                     std::max(1, static_cast<int>(std::lround(uv.width * surface.Width))),
                     std::max(1, static_cast<int>(std::lround(uv.height * surface.Height)))};
        SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
        if (pixelExact && flip == SDL_FLIP_NONE) {
            // Text is rasterised at its final size: place it on whole pixels, unscaled, so it stays crisp.
            dst = SDL_FRect{std::round(x0), std::round(y0), static_cast<float>(src.w), static_cast<float>(src.h)};
        }
        // A mirrored draw takes the same part of a mirrored copy and draws it as it is: a plain
        // scaled copy. Without such a copy SDL flips the picture itself.
        const Surface drawn = flip != surface.Mirror && surface.Mirrored ? surface.Mirrored(flip) : surface;
        if (!drawn.Texture) return;
        // In a mirrored copy the same part is counted from the other edge: at Width 100, x 10 and
        // w 20 become x 70.
        if (drawn.Mirror & SDL_FLIP_HORIZONTAL) src.x = drawn.Width - src.x - src.w;
        if (drawn.Mirror & SDL_FLIP_VERTICAL) src.y = drawn.Height - src.y - src.h;
        // Modulation and blend mode stay on a texture between draws, and one texture can serve
        // several draws, so all three are set before the copy.
        SDL_SetTextureColorMod(drawn.Texture, color.r, color.g, color.b);
        SDL_SetTextureAlphaMod(drawn.Texture, color.a);
        SDL_SetTextureBlendMode(drawn.Texture, BlendFor(drawn, color));
        // XOR leaves the flips that the chosen copy does not already contain: none when its Mirror
        // equals flip.
        if (const int left = flip ^ drawn.Mirror; left != SDL_FLIP_NONE)
            SDL_RenderCopyExF(r, drawn.Texture, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(left));
        else
            SDL_RenderCopyF(r, drawn.Texture, &src, &dst);
        return;
    }
    const Rect& l = quad.Local;
    const Rect& u = quad.Uv;
    // Corners and texture coordinates run in the same order round the rectangle, so negative sizes
    // mirror the picture by themselves here.
    const Vec2 corners[4] = {{l.x, l.y}, {l.x + l.width, l.y}, {l.x + l.width, l.y + l.height}, {l.x, l.y + l.height}};
    const Vec2 uvs[4] = {{u.x, u.y}, {u.x + u.width, u.y}, {u.x + u.width, u.y + u.height}, {u.x, u.y + u.height}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = m.Apply(corners[i]);
        v[i].position = SDL_FPoint{p.x, p.y};
        v[i].color = color;
        v[i].tex_coord = SDL_FPoint{uvs[i].x, uvs[i].y};
    }
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    if (surface.Texture) {
        // The colour travels in the vertices, so the texture's own modulation goes back to
        // neutral; a tint left by an earlier RenderCopy would be multiplied in as well.
        SDL_SetTextureColorMod(surface.Texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(surface.Texture, 255);
        SDL_SetTextureBlendMode(surface.Texture, BlendFor(surface, color));
    }
    SDL_RenderGeometry(r, surface.Texture, v, 4, indices, 6);
}

// A rectangle with rounded corners as a triangle fan; UVs follow the position linearly.
void DrawRounded(SDL_Renderer* r, const Surface& surface, const Affine2D& m, const Quad& quad, SDL_Color color,
                 float radius, float pixelsPerUnit) {
    const Rect& l = quad.Local;
    radius = std::min({radius, std::fabs(l.width) / 2, std::fabs(l.height) / 2});
    // About one segment per three screen pixels of radius: 12 units at 2 pixels per unit give 8
    // segments. The limits keep tiny corners round and large ones cheap.
    const int segments = std::clamp(static_cast<int>(radius * pixelsPerUnit / 3), 2, 16);
    const Vec2 centres[4] = {{l.x + radius, l.y + radius},
                             {l.x + l.width - radius, l.y + radius},
                             {l.x + l.width - radius, l.y + l.height - radius},
                             {l.x + radius, l.y + l.height - radius}};
    // y grows downward, so 180 to 270 degrees sweeps from the left edge to the top one: the upper
    // left corner. The others follow clockwise, in the order of centres.
    const float startAngles[4] = {180, 270, 0, 90};
    std::vector<SDL_Vertex> v;
    v.reserve(static_cast<std::size_t>(4 * (segments + 1) + 1));
    const auto vertex = [&](Vec2 p) {
        SDL_Vertex out;
        const Vec2 world = m.Apply(p);
        out.position = SDL_FPoint{world.x, world.y};
        out.color = color;
        // How far the point lies across the rectangle, from 0 to 1, picks the place in Uv, so arc
        // points sample what the unrounded rectangle would show there.
        const float fu = l.width != 0 ? (p.x - l.x) / l.width : 0;
        const float fv = l.height != 0 ? (p.y - l.y) / l.height : 0;
        out.tex_coord = SDL_FPoint{quad.Uv.x + fu * quad.Uv.width, quad.Uv.y + fv * quad.Uv.height};
        return out;
    };
    v.push_back(vertex(l.Center()));
    for (int c = 0; c < 4; ++c) {
        for (int s = 0; s <= segments; ++s) {
            const double angle = (startAngles[c] + 90.0 * s / segments) * M_PI / 180.0;
            v.push_back(vertex({centres[c].x + radius * static_cast<float>(std::cos(angle)),
                                centres[c].y + radius * static_cast<float>(std::sin(angle))}));
        }
    }
    std::vector<int> indices;
    const int outline = static_cast<int>(v.size()) - 1;
    indices.reserve(static_cast<std::size_t>(outline * 3));
    for (int i = 0; i < outline; ++i) {
        indices.push_back(0);
        indices.push_back(1 + i);
        // The remainder closes the ring: with 36 outline points the last triangle joins point 36
        // back to point 1.
        indices.push_back(1 + (i + 1) % outline);
    }
    if (surface.Texture) {
        SDL_SetTextureColorMod(surface.Texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(surface.Texture, 255);
        SDL_SetTextureBlendMode(surface.Texture, BlendFor(surface, color));
    }
    SDL_RenderGeometry(r, surface.Texture, v.data(), static_cast<int>(v.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

// The side of a square with the area that one unit square covers on screen: scales 2 and 8 give 4.
// The absolute value keeps mirrored transforms positive.
float PixelsPerUnit(const Affine2D& m) { return std::sqrt(std::fabs(m.Determinant())); }

HAlign Horizontal(engine::TextAlignment a) {
    switch (a) {
        case engine::TextAlignment::UpperLeft:
        case engine::TextAlignment::MiddleLeft:
        case engine::TextAlignment::LowerLeft: return HAlign::Left;
        case engine::TextAlignment::UpperCenter:
        case engine::TextAlignment::MiddleCenter:
        case engine::TextAlignment::LowerCenter: return HAlign::Center;
        default: return HAlign::Right;
    }
}

VAlign Vertical(engine::TextAlignment a) {
    switch (a) {
        case engine::TextAlignment::UpperLeft:
        case engine::TextAlignment::UpperCenter:
        case engine::TextAlignment::UpperRight: return VAlign::Top;
        case engine::TextAlignment::MiddleLeft:
        case engine::TextAlignment::MiddleCenter:
        case engine::TextAlignment::MiddleRight: return VAlign::Middle;
        default: return VAlign::Bottom;
    }
}

// How a text maps to screen pixels: the style and box size for the text renderer, and the scales
// that turn its pixel results back into the node's units.
struct TextGeometry {
    TextStyle Style;
    float ScaleX = 1;
    float ScaleY = 1;
    int PixelWidth = 0;
    int PixelHeight = 0;
};

TextGeometry Measure(const engine::Text& text, const Rect& rect, const Affine2D& m) {
    TextGeometry g;
    // Lengths of the two transformed axes, so rotated and mirrored nodes get a positive scale too.
    // The floor matters because callers divide by these scales.
    g.ScaleX = std::max(Epsilon, std::hypot(m.a, m.b));
    g.ScaleY = std::max(Epsilon, std::hypot(m.c, m.d));
    g.PixelWidth = std::max(0, static_cast<int>(std::lround(std::fabs(rect.width) * g.ScaleX)));
    g.PixelHeight = std::max(0, static_cast<int>(std::lround(std::fabs(rect.height) * g.ScaleY)));
    g.Style.PixelSize = std::max(1, static_cast<int>(std::lround(text.FontSize() * g.ScaleY)));
    g.Style.Horizontal = Horizontal(text.Alignment());
    g.Style.Vertical = Vertical(text.Alignment());
    // Ellipsis keeps lines unwrapped and limited, Overflow wraps without a limit, and any other
    // mode does both.
    g.Style.Wrap = text.Overflow() != engine::TextOverflow::Ellipsis;
    g.Style.LimitLines = text.Overflow() != engine::TextOverflow::Overflow;
    g.Style.Bold = text.Bold();
    g.Style.IconFont = text.IconFont();
    g.Style.LineSpacing = text.LineSpacing();
    return g;
}

}  // namespace

// The handler captures this, so the Renderer must stay at one address, and the target has to
// outlive it because the destructor takes the handler off again.
Renderer::Renderer(RenderTarget& target, std::unique_ptr<TextRenderer> text)
    : _target(target), _text(std::move(text)) {
    // Textures belong to the target's SDL renderer: release them before it is replaced.
    _target.SetRendererResetHandler([this] { ReleaseTextures(); });
}

Renderer::~Renderer() {
    _target.SetRendererResetHandler({});
    ReleaseTextures();
    // Compares the pointer with the current app before using it, since the measured app may be
    // gone by now. The measurer captures this and must not stay behind in a living app.
    if (_measuredApp && engine::App::TryCurrent() == _measuredApp) _measuredApp->SetTextMeasurer({});
}

// Gives the app a callback that lays the text out in screen pixels and answers in the text's own
// units. Results are kept in _measured, stamped with the frame of their last use so that Draw can
// drop stale ones.
void Renderer::InstallTextMeasurer(engine::App& app) {
    _measuredApp = &app;
    app.SetTextMeasurer([this](const engine::Text& text, float maxWidth) -> Vec2 {
        if (text.Content().empty()) return {};
        // Measure at the size the text will be drawn, so layout and drawing agree to the pixel.
        const Affine2D m = text.HasNode() ? text.GetNode().LocalToWorld() : Affine2D::Identity();
        const float scale = std::max(Epsilon, std::hypot(m.c, m.d));
        TextStyle style;
        style.PixelSize = std::max(1, static_cast<int>(std::lround(text.FontSize() * scale)));
        style.Bold = text.Bold();
        style.IconFont = text.IconFont();
        style.LineSpacing = text.LineSpacing();
        style.Wrap = text.Overflow() != engine::TextOverflow::Ellipsis;
        style.LimitLines = false;
        // 0 stands for no width given, so a tiny positive width is raised to 1 rather than
        // truncated into it.
        const int maxPixels = maxWidth > 0 ? std::max(1, static_cast<int>(maxWidth * scale)) : 0;
        // Layout asks every frame; the answer only changes with the text and its style.
        std::string key = std::to_string(style.PixelSize) + (style.Bold ? 'b' : 'r') + (style.IconFont ? 'i' : 't') +
                          (style.Wrap ? 'w' : 'n') + std::to_string(style.LineSpacing) + '|' + std::to_string(maxPixels) +
                          '|' + text.Content();
        // A 20 pixel regular, wrapped text without the icon font has a key starting with 20rtw.
        // Texts at different scales can share an entry, because pixels are stored and each caller
        // divides by its own scale.
        if (auto it = _measured.find(key); it != _measured.end()) {
            it->second.LastUsed = _frame;
            return it->second.Size / scale;
        }
        const auto lines = _text->Layout(text.Content(), style, maxPixels, 0);
        int width = 0;
        for (const auto& line : lines) {
            width = std::max(width, _text->MeasureWidth(line, style.PixelSize, style.Bold, style.IconFont));
        }
        const int height = _text->LineHeight(style.PixelSize, style.LineSpacing) * static_cast<int>(lines.size());
        const Vec2 pixels{static_cast<float>(width), static_cast<float>(height)};
        _measured[std::move(key)] = Measured{pixels, _frame};
        return pixels / scale;
    });
}

// Runs from the destructor and, through the target's handler, before a new SDL renderer replaces
// the old one, while the textures can still be destroyed. Measured sizes stay: they hold no
// textures.
void Renderer::ReleaseTextures() {
    _text->Clear();
    _textures.Clear();
    ClearCorners();
}

void Renderer::ClearCorners() {
    for (auto& [radius, texture] : _corners) SDL_DestroyTexture(texture);
    _corners.clear();
}

// Discs are made once per radius in pixels and kept. A failed one is kept too, as null, and
// DrawRoundedSolid then fills a plain rectangle.
SDL_Texture* Renderer::Corner(int radius) {
    if (auto it = _corners.find(radius); it != _corners.end()) return it->second;
    // A quarter disc of white with anti-aliased coverage: the top-left corner, flipped for the others.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, radius, radius, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Texture* texture = nullptr;
    if (s) {
        auto* pixels = static_cast<std::uint8_t*>(s->pixels);
        for (int y = 0; y < radius; ++y) {
            for (int x = 0; x < radius; ++x) {
                // The disc's centre is the lower right corner of the tile, and distances are taken
                // from pixel centres. At radius 8, pixel (2, 2) is 7.78 away: coverage 8 - 7.78 +
                // 0.5 = 0.72, alpha 184. Pixel (0, 0), 10.6 away, clamps to 0.
                const float dx = radius - (x + 0.5f);
                const float dy = radius - (y + 0.5f);
                const float coverage = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
                std::uint8_t* p = pixels + y * s->pitch + x * 4;
                // White takes on whatever colour modulation is set, so one disc serves for all
                // colours.
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<std::uint8_t>(coverage * 255 + 0.5f);
            }
        }
        texture = SDL_CreateTextureFromSurface(_target.Renderer(), s);
        if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_FreeSurface(s);
    }
    _corners.emplace(radius, texture);
    return texture;
}

// Expects an axis-aligned m, which DrawImage checks. One corner texture, copied four times, and up
// to three filled bands make up the shape.
void Renderer::DrawRoundedSolid(const Affine2D& m, const Rect& local, SDL_Color color, float radiusUnits) {
    SDL_Renderer* r = _target.Renderer();
    // Whole pixels, so the corner pieces and the bands between them meet without seams.
    float x0 = m.a * local.x + m.tx, x1 = m.a * (local.x + local.width) + m.tx;
    float y0 = m.d * local.y + m.ty, y1 = m.d * (local.y + local.height) + m.ty;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    const int left = static_cast<int>(std::lround(x0)), right = static_cast<int>(std::lround(x1));
    const int top = static_cast<int>(std::lround(y0)), bottom = static_cast<int>(std::lround(y1));
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) return;
    // Limited to whole halves of the sides, so 2 * radius never exceeds w or h and the bands
    // cannot get a negative size.
    const int radius = std::min({static_cast<int>(std::lround(radiusUnits * std::fabs(m.a))), w / 2, h / 2});
    SDL_SetRenderDrawColor(r, color.r, color.g, color.b, color.a);
    SDL_Texture* corner = radius > 0 ? Corner(radius) : nullptr;
    if (!corner) {
        FillRect(r, SDL_Rect{left, top, w, h}, color);
        return;
    }
    SDL_SetTextureColorMod(corner, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(corner, color.a);
    const SDL_Rect corners[4] = {{left, top, radius, radius},
                                 {right - radius, top, radius, radius},
                                 {right - radius, bottom - radius, radius, radius},
                                 {left, bottom - radius, radius, radius}};
    const int flips[4] = {SDL_FLIP_NONE, SDL_FLIP_HORIZONTAL, SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL, SDL_FLIP_VERTICAL};
    for (int i = 0; i < 4; ++i) {
        SDL_RenderCopyEx(r, corner, nullptr, &corners[i], 0, nullptr, static_cast<SDL_RendererFlip>(flips[i]));
    }
    // Corners and bands do not overlap, so a translucent colour is laid down once per pixel. For
    // 100 by 40 with radius 8 the bands are 84 by 8, 100 by 24 and 84 by 8.
    const SDL_Rect bands[3] = {{left + radius, top, w - 2 * radius, radius},
                               {left, top + radius, w, h - 2 * radius},
                               {left + radius, bottom - radius, w - 2 * radius, radius}};
    for (const SDL_Rect& band : bands) {
        if (band.w > 0 && band.h > 0) FillRect(r, band, color);
    }
}

// Leaves the frame unpresented, so that DrawFrame and Capture can read it first. Remembers the app
// for Capture, which may draw it again; the app has to live until then.
void Renderer::Draw(const engine::App& app) {
    _lastApp = &app;
    _stats = {};
    const std::uint64_t uploadsBefore = _textures.Uploads();
    SDL_Renderer* r = _target.Renderer();
    if (!r) return;
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);

    // The engine's draw list fixes the order (canvases by draw order, nodes in tree order), the
    // clip rects and the group alpha, the same way its hit testing sees them.
    engine::DrawList::Build(app, _items);
    // These two mirror what SDL currently has set, so a run of items with the same clip costs one
    // call.
    bool clipped = false;
    SDL_Rect clip{0, 0, 0, 0};
    const engine::Node* lastNode = nullptr;
    for (const engine::DrawItem& item : _items) {
        if (item.node != lastNode) {
            ++_stats.Nodes;
            lastNode = item.node;
        }
        if (item.clipped) {
            // Both edges are rounded and the size is their difference, so clips that share an edge
            // still meet. Edges 10.4 and 20.6 become 10 and 21, 11 pixels wide. Halves go up,
            // below zero too.
            const int x0 = static_cast<int>(std::floor(item.clip.Left() + 0.5f));
            const int y0 = static_cast<int>(std::floor(item.clip.Top() + 0.5f));
            const SDL_Rect area{x0, y0, static_cast<int>(std::floor(item.clip.Right() + 0.5f)) - x0,
                                static_cast<int>(std::floor(item.clip.Bottom() + 0.5f)) - y0};
            // Nothing of the item can show. SDL's clip and the two variables stay as they were,
            // still in step for the next item.
            if (area.w <= 0 || area.h <= 0) continue;
            if (!clipped || !SDL_RectEquals(&area, &clip)) {
                clip = area;
                clipped = true;
                SDL_RenderSetClipRect(r, &clip);
            }
        } else if (clipped) {
            clipped = false;
            SDL_RenderSetClipRect(r, nullptr);
        }
        switch (item.kind) {
            case engine::DrawItem::Kind::Image: DrawImage(item); break;
            case engine::DrawItem::Kind::Text: DrawText(item); break;
            case engine::DrawItem::Kind::Line: DrawLines(item); break;
            case engine::DrawItem::Kind::Blossom: DrawBlossom(item); break;
        }
    }
    SDL_RenderSetClipRect(r, nullptr);
    // Drawn last and without a clip, so it lies over the whole frame.
    if (const engine::InputField* field = app.Events().FocusedInputField()) DrawCaret(*field);
    _stats.Uploads = static_cast<int>(_textures.Uploads() - uploadsBefore);
    _text->EndFrame();
    _textures.EndFrame();
    ++_frame;
    for (auto it = _measured.begin(); it != _measured.end();) {
        // An entry last used in frame 10 is still there when _frame is 100 and is erased at 101.
        // Text that keeps changing would otherwise grow the map without end.
        it = _frame - it->second.LastUsed > 90 ? _measured.erase(it) : std::next(it);
    }
}

// Reads the frame before Present because a window target loses it there. _readBack is a member so
// that its buffer can be reused. When reading fails the listener is skipped and the frame is still
// shown.
void Renderer::DrawFrame(const engine::App& app) {
    Draw(app);
    if (_frameListener) {
        if (_target.ReadPixelsInto(_readBack)) _frameListener(_readBack);
    }
    _target.Present();
}

void Renderer::DrawImage(const engine::DrawItem& item) {
    const engine::Image& image = *item.image;
    const SDL_Color color = ToSdl(image.GetColor(), item.alpha);
    if (color.a == 0) return;
    SDL_Renderer* r = _target.Renderer();
    const Affine2D& m = item.transform;
    Quad quad{item.localRect, image.UvRect()};
    Surface surface;
    if (const auto& texture = image.GetTexture(); texture && texture->Width() > 0 && texture->Height() > 0) {
        // Captures texture by value because surface.Mirrored keeps the lambda beyond this if
        // block.
        auto copy = [this, r, texture](int mirror) {
            const UploadedTexture uploaded = _textures.Get(r, texture, texture->Version(), texture->Width(),
                                                           texture->Height(), texture->Pixels().data(), mirror);
            Surface s;
            s.Texture = uploaded.Texture;
            s.Opaque = uploaded.Opaque;
            s.Mirror = mirror;
            s.Width = texture->Width();
            s.Height = texture->Height();
            return s;
        };
        // Only the copy the draw uses is uploaded: mirrored for a mirrored picture on screen axes
        // (a rounded picture is drawn as triangles, which take the picture as it is).
        int mirror = SDL_FLIP_NONE;
        if (IsAxisAligned(m) && image.CornerRadius() <= 0) {
            // A negative position scale and a negative texture size cancel out, as in DrawQuad.
            // The two tests have to agree, or DrawQuad would ask for a second copy.
            if ((m.a * quad.Local.width < 0) != (quad.Uv.width < 0)) mirror |= SDL_FLIP_HORIZONTAL;
            if ((m.d * quad.Local.height < 0) != (quad.Uv.height < 0)) mirror |= SDL_FLIP_VERTICAL;
        }
        surface = copy(mirror);
        surface.Mirrored = copy;
    }
    if (image.PreserveAspect() && surface.Texture) {
        // Only the part of the texture inside Uv counts. A 200 by 100 part in a 100 by 100
        // rectangle has aspect 2 against 1, so the height becomes 50 and y moves down 25; a tall
        // part is narrowed and centred the same way.
        const float textureAspect = std::fabs(quad.Uv.width * surface.Width) / std::max(Epsilon, std::fabs(quad.Uv.height * surface.Height));
        const float rectAspect = std::fabs(quad.Local.width) / std::max(Epsilon, std::fabs(quad.Local.height));
        if (textureAspect > rectAspect) {
            const float h = quad.Local.width / textureAspect;
            quad.Local.y += (quad.Local.height - h) / 2;
            quad.Local.height = h;
        } else {
            const float w = quad.Local.height * textureAspect;
            quad.Local.x += (quad.Local.width - w) / 2;
            quad.Local.width = w;
        }
    }
    if (image.Type() == engine::ImageType::Filled) {
        // Position and texture part shrink together, so the picture is cut off and not squeezed: a
        // fill of 0.25 on 200 units shows the first 50 with the first quarter of Uv. Coming after
        // the aspect fit, it cuts the fitted picture.
        quad.Local.width *= image.FillAmount();
        quad.Uv.width *= image.FillAmount();
    }
    ++_stats.Images;
    // Without a texture there is nothing to slice, and the image goes on to the plain or rounded
    // fill. A sliced picture ignores CornerRadius.
    if (image.Type() == engine::ImageType::Sliced && surface.Texture) {
        const engine::Border b = image.SliceBorder();
        const float unit = image.PixelsPerUnitMultiplier();
        float left = b.left / unit, right = b.right / unit, top = b.top / unit, bottom = b.bottom / unit;
        const float w = quad.Local.width, h = quad.Local.height;
        // Borders wider than the rectangle shrink in proportion: 30 and 30 in a width of 40 become
        // 20 and 20. Only the drawn size shrinks; the texture cuts below keep the full border.
        if (left + right > w && left + right > 0) {
            const float k = w / (left + right);
            left *= k;
            right *= k;
        }
        if (top + bottom > h && top + bottom > 0) {
            const float k = h / (top + bottom);
            top *= k;
            bottom *= k;
        }
        // Four cuts on each axis bound three columns and three rows, and neighbours share a cut,
        // so their edges coincide. On a 64 pixel wide texture with the full Uv, a left border of
        // 16 puts us[1] at 0.25.
        const float xs[4] = {quad.Local.x, quad.Local.x + left, quad.Local.x + w - right, quad.Local.x + w};
        const float ys[4] = {quad.Local.y, quad.Local.y + top, quad.Local.y + h - bottom, quad.Local.y + h};
        const Rect& uv = quad.Uv;
        const float us[4] = {uv.x, uv.x + b.left / surface.Width, uv.x + uv.width - b.right / surface.Width, uv.x + uv.width};
        const float vs[4] = {uv.y, uv.y + b.top / surface.Height, uv.y + uv.height - b.bottom / surface.Height, uv.y + uv.height};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                Quad part{Rect{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]},
                          Rect{us[col], vs[row], us[col + 1] - us[col], vs[row + 1] - vs[row]}};
                DrawQuad(r, surface, m, part, color);
            }
        }
        return;
    }
    if (image.CornerRadius() > 0) {
        if (!surface.Texture && IsAxisAligned(m)) {
            DrawRoundedSolid(m, quad.Local, color, image.CornerRadius());
        } else {
            DrawRounded(r, surface, m, quad, color, image.CornerRadius(), PixelsPerUnit(m));
        }
        return;
    }
    DrawQuad(r, surface, m, quad, color);
}

void Renderer::DrawText(const engine::DrawItem& item) {
    const engine::Text* text = item.text;
    if (!text || text->Content().empty()) return;
    const SDL_Color color = ToSdl(text->GetColor(), item.alpha);
    if (color.a == 0) return;
    const Affine2D& m = item.transform;
    // The text is laid out inside its margins.
    Rect rect = item.localRect;
    rect.x += text->MarginX();
    rect.y += text->MarginY();
    // The margin comes off both sides: 100 wide with a margin of 8 leaves 84. Margins larger than
    // the rectangle leave 0, not a negative size.
    rect.width = std::max(0.0f, rect.width - 2 * text->MarginX());
    rect.height = std::max(0.0f, rect.height - 2 * text->MarginY());
    const TextGeometry g = Measure(*text, rect, m);
    const TextImage* image = _text->Get(_target.Renderer(), text->Content(), g.Style, g.PixelWidth, g.PixelHeight);
    if (!image) return;
    ++_stats.TextRuns;
    // The text image is measured in pixels, while DrawQuad applies m again, so offset and size are
    // divided by the scale first: 12 pixels at scale 2 become 6 units and land on 12 pixels.
    Quad quad{Rect{rect.x + image->OffsetX / g.ScaleX, rect.y + image->OffsetY / g.ScaleY, image->Width / g.ScaleX,
                   image->Height / g.ScaleY}};
    // This surface has no Mirrored copy, so mirrored text is flipped by SDL. Opaque stays false,
    // which keeps the text blended.
    DrawQuad(_target.Renderer(), Surface{image->Texture, image->Width, image->Height}, m, quad, color, true);
}

void Renderer::DrawLines(const engine::DrawItem& item) {
    const engine::LineRenderer* line = item.line;
    if (!line || line->PositionCount() < 2) return;
    const SDL_Color color = ToSdl(line->GetColor(), item.alpha);
    // World-space points are drawn as they stand, with the width taken as pixels; otherwise the
    // node's transform scales both.
    const Affine2D m = line->UseWorldSpace() ? Affine2D::Identity() : item.transform;
    const float halfWidth = line->Width() * (line->UseWorldSpace() ? 1.0f : PixelsPerUnit(item.transform)) / 2;
    const auto& points = line->Points();
    std::vector<SDL_Vertex> v;
    std::vector<int> indices;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Vec2 a = m.Apply(points[i]);
        const Vec2 b = m.Apply(points[i + 1]);
        const Vec2 dir = (b - a).Normalized();
        if (dir.x == 0 && dir.y == 0) continue;
        // The normal, half the line width long: direction (1, 0) with halfWidth 2 gives (0, 2).
        // The corners below then go round the quad in order, as the two triangles need.
        const Vec2 n{-dir.y * halfWidth, dir.x * halfWidth};
        const int base = static_cast<int>(v.size());
        for (const Vec2& p : {a + n, b + n, b - n, a - n}) {
            SDL_Vertex vertex;
            vertex.position = SDL_FPoint{p.x, p.y};
            vertex.color = color;
            vertex.tex_coord = SDL_FPoint{0, 0};
            v.push_back(vertex);
        }
        for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
    }
    // Round joins, so that a polyline bends without a notch where two segments meet.
    for (std::size_t i = 1; i + 1 < points.size() && halfWidth >= 1; ++i) {
        constexpr int segments = 12;
        const Vec2 centre = m.Apply(points[i]);
        const int base = static_cast<int>(v.size());
        SDL_Vertex middle;
        middle.position = SDL_FPoint{centre.x, centre.y};
        middle.color = color;
        middle.tex_coord = SDL_FPoint{0, 0};
        v.push_back(middle);
        for (int k = 0; k < segments; ++k) {
            const float t = 2 * 3.14159265f * static_cast<float>(k) / segments;
            SDL_Vertex rim = middle;
            rim.position = SDL_FPoint{centre.x + std::cos(t) * halfWidth, centre.y + std::sin(t) * halfWidth};
            v.push_back(rim);
        }
        for (int k = 0; k < segments; ++k) {
            indices.push_back(base);
            indices.push_back(base + 1 + k);
            indices.push_back(base + 1 + (k + 1) % segments);
        }
    }
    if (!v.empty()) {
        SDL_RenderGeometry(_target.Renderer(), nullptr, v.data(), static_cast<int>(v.size()), indices.data(),
                           static_cast<int>(indices.size()));
    }
}

// Builds the whole flower as one mesh. Triangles are drawn in index order, so the order of the
// ellipse calls is the stacking order: glow, outer petals, inner petals, heart.
void Renderer::DrawBlossom(const engine::DrawItem& item) {
    const engine::Blossom* flower = item.blossom;
    if (!flower || flower->Radius() <= 0) return;
    const Affine2D m = item.transform;
    // Eased, so the petals start quickly and settle softly.
    const float o = flower->Openness();
    // Maps 0, 0.5 and 1 to themselves, with a flat slope at both ends; 0.25 becomes 0.156.
    const float e = o * o * (3 - 2 * o);
    auto mix = [](Color a, Color b, float t) {
        return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    };
    std::vector<SDL_Vertex> v;
    std::vector<int> indices;
    auto vertex = [&](Vec2 local, SDL_Color color) {
        const Vec2 p = m.Apply(local);
        SDL_Vertex out;
        out.position = SDL_FPoint{p.x, p.y};
        out.color = color;
        out.tex_coord = SDL_FPoint{0, 0};
        v.push_back(out);
    };
    // An ellipse as a fan around its centre: the centre a little lighter than the rim.
    auto ellipse = [&](Vec2 centre, float along, float across, float angle, Color rim, Color middle) {
        // along is the half-axis in the direction of angle, across the one at right angles to it.
        // An ellipse adds 21 vertices and 20 triangles, and the colour runs smoothly from middle
        // to rim.
        constexpr int segments = 20;
        const int base = static_cast<int>(v.size());
        vertex(centre, ToSdl(middle, item.alpha));
        const float cs = std::cos(angle), sn = std::sin(angle);
        for (int i = 0; i < segments; ++i) {
            const float t = 2 * 3.14159265f * static_cast<float>(i) / segments;
            const float x = std::cos(t) * along, y = std::sin(t) * across;
            vertex({centre.x + x * cs - y * sn, centre.y + x * sn + y * cs}, ToSdl(rim, item.alpha));
        }
        for (int i = 0; i < segments; ++i) {
            indices.push_back(base);
            indices.push_back(base + 1 + i);
            indices.push_back(base + 1 + (i + 1) % segments);
        }
    };
    const float radius = flower->Radius();
    const int petals = flower->PetalCount();
    const Color petal = mix(flower->BudColor(), flower->PetalColor(), e);
    const Color light = mix(petal, Color::White(), 0.35f);
    // A soft glow behind the open flower.
    if (e > 0) {
        // The rim has alpha 0, so the glow fades out towards its edge, 1.4 radii away when fully
        // open.
        const Color glow = flower->PetalColor().WithAlpha(0.22f * e);
        ellipse({0, 0}, radius * 1.4f * e, radius * 1.4f * e, 0, glow.WithAlpha(0), glow);
    }
    // The petals grow out of the bud and turn a little as they spread; an inner ring follows.
    const float step = 2 * 3.14159265f / static_cast<float>(petals);
    // With 5 petals step is 72 degrees: the closed bud is turned by 36, and the turn reaches 0
    // when open.
    const float twist = 0.5f * step * (1 - e);
    for (int ring = 0; ring < 2; ++ring) {
        // From bud to open flower the outer petals grow from 0.5 to 1 radius, the inner ones from
        // 0.34 to 0.62.
        const float length = radius * (ring == 0 ? 0.5f + 0.5f * e : 0.34f + 0.28f * e);
        const float width = radius * (ring == 0 ? 0.3f + 0.14f * e : 0.24f + 0.08f * e);
        const float offset = ring == 0 ? 0 : step / 2;
        for (int i = 0; i < petals; ++i) {
            const float angle = -3.14159265f / 2 + offset + twist + step * static_cast<float>(i);
            // Half a length out, so the petal begins at the flower's centre and its tip lies at
            // length. The first angle of -90 degrees points up.
            const Vec2 centre{std::cos(angle) * length / 2, std::sin(angle) * length / 2};
            ellipse(centre, length / 2, width / 2, angle, ring == 0 ? petal : light, ring == 0 ? light : Color::White());
        }
    }
    // Drawn last, to cover the common root of the petals.
    const float heart = radius * (0.14f + 0.08f * e);
    const Color heartColor = mix(flower->BudColor(), flower->HeartColor(), e);
    ellipse({0, 0}, heart, heart, 0, heartColor, mix(heartColor, Color::White(), 0.4f));
    SDL_RenderGeometry(_target.Renderer(), nullptr, v.data(), static_cast<int>(v.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

void Renderer::DrawCaret(const engine::InputField& field) {
    // The caret blinks once a second at the end of the shown text.
    if (std::fmod(_time, 1.0) >= 0.5) return;
    const engine::Text* text = field.TextComponent();
    if (!text || !text->HasNode() || !text->GetNode().ActiveInHierarchy()) return;
    const Node& node = text->GetNode();
    const Affine2D m = node.LocalToWorld();
    const TextGeometry g = Measure(*text, node.LocalRect(), m);
    const int lineHeight = _text->LineHeight(g.Style.PixelSize, g.Style.LineSpacing);
    // Caret position in pixels, relative to the text's rectangle; the scales turn it into units at
    // the end.
    float x = 0;
    float y = 0;
    const TextImage* image = text->Content().empty()
                                 ? nullptr
                                 : _text->Get(_target.Renderer(), text->Content(), g.Style, g.PixelWidth, g.PixelHeight);
    if (image && !image->Lines.empty()) {
        const int lastWidth = _text->MeasureWidth(image->Lines.back(), g.Style.PixelSize, g.Style.Bold, g.Style.IconFont);
        float lineX = 0;
        // Finds where the last line starts inside the image: 120 pixels in a 200 pixel wide image
        // start at 40 when centred, at 80 when right-aligned.
        if (g.Style.Horizontal == HAlign::Center) lineX = (image->Width - lastWidth) / 2.0f;
        if (g.Style.Horizontal == HAlign::Right) lineX = static_cast<float>(image->Width - lastWidth);
        // On a single uncut line the caret sits after its character (behind an IME composition,
        // which is shown at the caret); on wrapped or cut text it sits at the end.
        int caretWidth = lastWidth;
        const std::string& shown = text->Content();
        // Counted in bytes: caret 2 plus a 3 byte composition gives 5. A sum past the end of the
        // text fails the test below, and the caret stays at the end of the line.
        std::size_t caret = std::min(field.Caret(), shown.size()) + field.Composition().size();
        if (image->Lines.size() == 1 && image->Lines.front() == shown && caret <= shown.size()) {
            caretWidth = _text->MeasureWidth(std::string_view(shown).substr(0, caret), g.Style.PixelSize, g.Style.Bold,
                                             g.Style.IconFont);
        }
        x = image->OffsetX + lineX + caretWidth;
        // Top of the last line: with three lines of 24 pixels, 48 below the image's top.
        y = image->OffsetY + static_cast<float>(lineHeight) * (static_cast<float>(image->Lines.size()) - 1);
    } else {
        // There is no text image to go by, so the caret takes the place the alignment gives an
        // empty line; Left and Top keep the 0.
        if (g.Style.Horizontal == HAlign::Center) x = g.PixelWidth / 2.0f;
        if (g.Style.Horizontal == HAlign::Right) x = static_cast<float>(g.PixelWidth);
        if (g.Style.Vertical == VAlign::Middle) y = (g.PixelHeight - lineHeight) / 2.0f;
        if (g.Style.Vertical == VAlign::Bottom) y = static_cast<float>(g.PixelHeight - lineHeight);
    }
    const Rect rect = node.LocalRect();
    // Two pixels wide at ordinary scales, because DrawQuad multiplies the division away again.
    Quad caret{Rect{rect.x + x / g.ScaleX, rect.y + y / g.ScaleY, 2 / g.ScaleX, lineHeight / g.ScaleY}};
    DrawQuad(_target.Renderer(), Surface{}, m, caret, ToSdl(text->GetColor(), 1));
}

// Where Present discards the frame it is drawn anew, which also resets _stats and counts as a
// frame for the caches. Before the first Draw there is no app to redraw and the target is read as
// it is.
engine::Result<RgbaImage> Renderer::Capture() {
    if (!_target.KeepsFrameAfterPresent() && _lastApp) Draw(*_lastApp);
    return _target.ReadPixels();
}

// When the read-back fails its error is passed on and no file is touched.
engine::Result<void> Renderer::Screenshot(const std::string& path) {
    auto pixels = Capture();
    if (!pixels) return engine::Failure(pixels.Error());
    return PngWriter::Write(path, pixels.Value());
}

}  // namespace render
