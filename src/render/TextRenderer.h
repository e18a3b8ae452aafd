#pragma once
// Rasterises text with SDL_ttf into textures of white glyphs (tinted when drawn), laid out in a rect:
// wrapped or cut with "…", aligned horizontally and vertically. Characters of the private use area
// are taken from the icon font, so one run can mix icons and Chinese text. Results are cached by
// text, size, rect and alignment and dropped when unused for a while.
//
// Implements: text and icon drawing for the SDL renderer. Not: shaping (no ligatures, no
// right-to-left), rich text, per-character colours.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/Result.h"
#include "render/FontLocator.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace render {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
    int PixelSize = 14;
    HAlign Horizontal = HAlign::Left;
    VAlign Vertical = VAlign::Top;
    bool Wrap = true;          // false: one line per paragraph, cut with "…"
    bool LimitLines = true;    // false: as many lines as the text needs, even below the rect
    bool Bold = false;
    bool IconFont = false;     // every character from the icon font
    float LineSpacing = 1;     // multiplier of the font's line height
};

// A laid-out text: the texture's size and where it sits inside the rect it was laid out for.
struct TextImage {
    SDL_Texture* Texture = nullptr;  // owned by the TextRenderer's cache
    int Width = 0;
    int Height = 0;
    int OffsetX = 0;
    int OffsetY = 0;
    std::vector<std::string> Lines;
};

class TextRenderer {
public:
    // Finds the text and icon fonts through fontconfig and opens SDL_ttf (TTF_Init) if needed.
    static engine::Result<std::unique_ptr<TextRenderer>> Create();
    TextRenderer(FontFile textFont, FontFile iconFont);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // The laid-out text for a rect of rectWidth x rectHeight pixels, from the cache or rasterised now.
    // Null for empty text or when nothing fits. The texture belongs to `renderer`.
    const TextImage* Get(SDL_Renderer* renderer, std::string_view text, const TextStyle& style, int rectWidth,
                         int rectHeight);
    // Only the layout (no texture), for tests and for callers that need line counts.
    std::vector<std::string> Layout(std::string_view text, const TextStyle& style, int rectWidth, int rectHeight);
    // Width in pixels of one line of text at a size.
    int MeasureWidth(std::string_view text, int pixelSize, bool bold = false, bool iconFont = false);
    int LineHeight(int pixelSize, float lineSpacing = 1);

    // Ends a frame: entries unused for a number of frames are destroyed.
    void EndFrame();
    // Drops every texture (their renderer is going away).
    void Clear();
    std::size_t CachedCount() const { return _entries.size(); }

private:
    struct Run {
        std::string Text;
        bool Icon = false;
    };
    struct Entry {
        TextImage Image;
        SDL_Renderer* Renderer = nullptr;
        std::uint64_t LastUsed = 0;
    };

    TTF_Font* Font(bool icon, int pixelSize, bool bold);
    std::vector<Run> Runs(std::string_view text, bool iconFont) const;
    SDL_Surface* RenderLine(const std::string& line, const TextStyle& style);

    FontFile _textFile;
    FontFile _iconFile;
    std::map<std::tuple<bool, int, bool>, TTF_Font*> _fonts;
    std::unordered_map<std::string, Entry> _entries;
    std::uint64_t _frame = 0;
};

}  // namespace render
