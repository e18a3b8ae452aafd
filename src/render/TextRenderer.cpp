/*
 * Turns styled text into cached SDL textures using two fonts, one for text and one for icons.
 * Get() looks up a key built from the text, style and rect size; on a miss it lays the text out,
 * renders each line to a surface, stacks the lines in one block and uploads that. Measuring and
 * rendering both split text with Runs() and take fonts from Font(), so lines break by the fonts
 * they are drawn with. EndFrame() advances the frame counter that Get() stamps on entries and
 * frees those unused for too long.
 */
#include "render/TextRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "engine/Log.h"
#include "render/TextLayout.h"

namespace render {
namespace {

// Entries not drawn for this many frames are freed; text that stays on screen is drawn every frame.
constexpr std::uint64_t EvictAfterFrames = 90;
// Font() clamps to these limits before its lookup, so a request for size 2 shares the font opened
// for size 4.
constexpr int MinPixelSize = 4;
constexpr int MaxPixelSize = 512;

// The same private use range in which TextLayout::BreaksFreely() allows breaks, so a line can
// break around each icon.
bool IsIconCodepoint(char32_t cp) { return cp >= 0xE000 && cp <= 0xF8FF; }

// Has no bounds check of its own: the caller must already have cut `length` to the bytes that are
// left in `s`.
char32_t DecodeAt(std::string_view s, std::size_t at, std::size_t length) {
    const auto b0 = static_cast<unsigned char>(s[at]);
    if (length == 1) return b0;
    char32_t cp = b0 & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    return cp;
}

}  // namespace

// Fails if SDL_ttf cannot start or either font file is not located. The fonts themselves are
// opened later by Font(), one for each size and style in use, so a file that cannot be opened
// shows up only there.
engine::Result<std::unique_ptr<TextRenderer>> TextRenderer::Create() {
    if (!TTF_WasInit() && TTF_Init() != 0) return engine::Failure(std::string("SDL_ttf: ") + TTF_GetError());
    auto text = FontLocator::TextFont();
    if (!text) return engine::Failure(text.Error());
    auto icon = FontLocator::IconFont();
    if (!icon) return engine::Failure(icon.Error());
    return std::make_unique<TextRenderer>(text.Value(), icon.Value());
}

TextRenderer::TextRenderer(FontFile textFont, FontFile iconFont)
    : _textFile(std::move(textFont)), _iconFile(std::move(iconFont)) {
    // Covers a renderer constructed directly rather than through Create().
    if (!TTF_WasInit()) TTF_Init();
}

TextRenderer::~TextRenderer() {
    Clear();
    for (auto& [key, font] : _fonts) {
        // A font that failed to open is kept as null in the map.
        if (font) TTF_CloseFont(font);
    }
}

TTF_Font* TextRenderer::Font(bool icon, int pixelSize, bool bold) {
    pixelSize = std::clamp(pixelSize, MinPixelSize, MaxPixelSize);
    // Icons ignore bold, so bold and regular icon text share one font.
    bold = bold && !icon;
    const auto key = std::make_tuple(icon, pixelSize, bold);
    auto it = _fonts.find(key);
    if (it != _fonts.end()) return it->second;
    const FontFile& file = icon ? _iconFile : _textFile;
    TTF_Font* font = TTF_OpenFontIndex(file.Path.c_str(), pixelSize, file.Index);
    if (!font) {
        engine::Log::Error("Text: cannot open font " + file.Path + ": " + TTF_GetError());
    } else {
        TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
        // The CJK font has no bold face: FreeType emboldens the regular one.
        if (bold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    // A failed open is stored too: the error is logged once per key instead of at every use, and
    // callers must check for null. The map owns the fonts until the destructor closes them, so
    // callers must not close them.
    _fonts.emplace(key, font);
    return font;
}

std::vector<TextRenderer::Run> TextRenderer::Runs(std::string_view text, bool iconFont) const {
    std::vector<Run> runs;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = std::min(TextLayout::SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        const bool icon = iconFont || IsIconCodepoint(DecodeAt(text, i, length));
        // Neighbouring characters of the same font share a run: "A", an icon and "BC" give three
        // runs. With `iconFont` set, the whole text is a single icon run.
        if (runs.empty() || runs.back().Icon != icon) runs.push_back({"", icon});
        runs.back().Text.append(text.substr(i, length));
        i += length;
    }
    return runs;
}

int TextRenderer::MeasureWidth(std::string_view text, int pixelSize, bool bold, bool iconFont) {
    // Adds up the widths of the runs, as RenderLine() places them side by side. A run whose font
    // is missing or cannot be measured adds nothing.
    int total = 0;
    for (const Run& run : Runs(text, iconFont)) {
        TTF_Font* font = Font(run.Icon, pixelSize, bold);
        int w = 0;
        int h = 0;
        if (font && TTF_SizeUTF8(font, run.Text.c_str(), &w, &h) == 0) total += w;
    }
    return total;
}

int TextRenderer::LineHeight(int pixelSize, float lineSpacing) {
    // The regular text font sets the height for bold and icon text too, so lines of mixed content
    // keep the same spacing.
    TTF_Font* font = Font(false, pixelSize, false);
    const int natural = font ? std::max(TTF_FontLineSkip(font), TTF_FontHeight(font)) : pixelSize;
    // Rounds to the nearest pixel: a natural height of 30 with spacing 1.25 gives 38. The result
    // is at least 1, which Layout() relies on when it divides by it.
    return std::max(1, static_cast<int>(natural * std::max(0.1f, lineSpacing) + 0.5f));
}

std::vector<std::string> TextRenderer::Layout(std::string_view text, const TextStyle& style, int rectWidth,
                                              int rectHeight) {
    TextLayoutOptions options;
    options.MaxWidth = rectWidth;
    options.Wrap = style.Wrap;
    const int lineHeight = LineHeight(style.PixelSize, style.LineSpacing);
    // At least one line is always drawn, even in a rect lower than a line, so a label never vanishes.
    options.MaxLines = rectHeight > 0 && style.LimitLines ? std::max(1, rectHeight / lineHeight) : 0;
    // A rect 100 pixels high with 36 pixel lines allows two lines. The measurer uses the same
    // size, bold and icon settings as RenderLine().
    return TextLayout::Lines(text, options, [&](std::string_view s) {
        return MeasureWidth(s, style.PixelSize, style.Bold, style.IconFont);
    });
}

// Returns a surface the caller must free, or null if nothing could be rendered. The text is
// rendered white, and the cache key in Get() holds no colour, so one texture can be tinted when
// drawn.
SDL_Surface* TextRenderer::RenderLine(const std::string& line, const TextStyle& style) {
    const SDL_Color white{255, 255, 255, 255};
    const int pixelSize = style.PixelSize;
    std::vector<SDL_Surface*> parts;
    int width = 0;
    // Leaves out the style's line spacing, which Get() applies as the distance between lines.
    int height = LineHeight(pixelSize);
    int textAscent = 0;
    if (TTF_Font* f = Font(false, pixelSize, style.Bold)) textAscent = TTF_FontAscent(f);
    const auto runs = Runs(line, style.IconFont);
    for (const Run& run : runs) {
        TTF_Font* font = Font(run.Icon, pixelSize, style.Bold);
        if (!font || run.Text.empty()) continue;
        SDL_Surface* part = TTF_RenderUTF8_Blended(font, run.Text.c_str(), white);
        if (!part) continue;
        parts.push_back(part);
        width += part->w;
    }
    // Surfaces without any width still have to be freed here.
    if (parts.empty() || width <= 0) {
        for (auto* p : parts) SDL_FreeSurface(p);
        return nullptr;
    }
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) {
        for (auto* p : parts) SDL_FreeSurface(p);
        return nullptr;
    }
    // Glyphs are white on transparent white, so blending pieces onto it keeps the colour white and
    // only adds coverage, also where pieces overlap.
    SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
    int x = 0;
    std::size_t partIndex = 0;
    for (const Run& run : runs) {
        TTF_Font* font = Font(run.Icon, pixelSize, style.Bold);
        if (!font || run.Text.empty() || partIndex >= parts.size()) continue;
        SDL_Surface* part = parts[partIndex++];
        // Icons sit on the text's baseline area: centre them vertically in the line.
        const int y = run.Icon ? (height - part->h) / 2 : std::max(0, textAscent - TTF_FontAscent(font));
        // Text in the line's own font starts at the top, and an icon 24 pixels high in a 40 pixel
        // line starts at 8. Anything that reaches below the surface is clipped by the blit.
        SDL_SetSurfaceBlendMode(part, SDL_BLENDMODE_BLEND);
        SDL_Rect dst{x, y, part->w, part->h};
        SDL_BlitSurface(part, nullptr, out, &dst);
        x += part->w;
    }
    for (auto* p : parts) SDL_FreeSurface(p);
    return out;
}

const TextImage* TextRenderer::Get(SDL_Renderer* renderer, std::string_view text, const TextStyle& style,
                                   int rectWidth, int rectHeight) {
    if (text.empty() || !renderer) return nullptr;
    std::string key;
    key.reserve(text.size() + 40);
    // Everything that changes the layout or the pixels has to be in the key, or a stale texture
    // would be returned after a change. The text goes last, so a '|' inside it cannot be mistaken
    // for a separator.
    key += std::to_string(style.PixelSize) + '|' + std::to_string(static_cast<int>(style.Horizontal)) +
           std::to_string(static_cast<int>(style.Vertical)) + (style.Wrap ? 'w' : 'n') + (style.LimitLines ? 'l' : 'u') +
           (style.Bold ? 'b' : 'r') + (style.IconFont ? 'i' : 't') + std::to_string(style.LineSpacing) + '|' +
           std::to_string(rectWidth) + 'x' + std::to_string(rectHeight) + '|';
    key.append(text);
    auto it = _entries.find(key);
    if (it != _entries.end() && it->second.Renderer == renderer) {
        it->second.LastUsed = _frame;
        // The pointer refers to the cache entry, so callers must not keep it past EndFrame() or
        // Clear(), which may free the texture.
        return it->second.Image.Texture ? &it->second.Image : nullptr;
    }
    // A texture belongs to the SDL renderer that made it, so an entry made for another one is
    // replaced.
    if (it != _entries.end()) {
        if (it->second.Image.Texture) SDL_DestroyTexture(it->second.Image.Texture);
        _entries.erase(it);
    }

    Entry entry;
    entry.Renderer = renderer;
    entry.LastUsed = _frame;
    entry.Image.Lines = Layout(text, style, rectWidth, rectHeight);
    const int lineHeight = LineHeight(style.PixelSize, style.LineSpacing);
    std::vector<SDL_Surface*> lines;
    int width = 0;
    for (const auto& line : entry.Image.Lines) {
        // An empty line gets no surface, but its null keeps the list in step with the line
        // numbers, so the blank row still takes up its height.
        SDL_Surface* s = line.empty() ? nullptr : RenderLine(line, style);
        lines.push_back(s);
        if (s) width = std::max(width, s->w);
    }
    const int height = lineHeight * static_cast<int>(lines.size());
    if (width > 0 && height > 0) {
        SDL_Surface* block = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (block) {
            // The background is white with zero alpha, so blended glyph edges do not pick up a
            // dark fringe.
            SDL_FillRect(block, nullptr, SDL_MapRGBA(block->format, 255, 255, 255, 0));
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (!lines[i]) continue;
                int x = 0;
                // Lines are aligned within the block, whose width is that of the widest line: in a
                // 200 pixel block, a 120 pixel line starts at 40 when centred and at 80 when
                // right-aligned.
                if (style.Horizontal == HAlign::Center) x = (width - lines[i]->w) / 2;
                if (style.Horizontal == HAlign::Right) x = width - lines[i]->w;
                // Where the line distance is smaller than a line's surface, rows overlap. Blending
                // keeps the row above visible through the transparent parts of the next.
                SDL_SetSurfaceBlendMode(lines[i], SDL_BLENDMODE_BLEND);
                SDL_Rect dst{x, static_cast<int>(i) * lineHeight, lines[i]->w, lines[i]->h};
                SDL_BlitSurface(lines[i], nullptr, block, &dst);
            }
            entry.Image.Texture = SDL_CreateTextureFromSurface(renderer, block);
            if (entry.Image.Texture) SDL_SetTextureBlendMode(entry.Image.Texture, SDL_BLENDMODE_BLEND);
            SDL_FreeSurface(block);
        }
    }
    for (auto* s : lines) {
        if (s) SDL_FreeSurface(s);
    }
    entry.Image.Width = width;
    entry.Image.Height = height;
    // These offsets place the whole block in the rect. They turn negative when the block is
    // larger: 36 pixels of text centred in a height of 30 starts at -3.
    if (style.Horizontal == HAlign::Center) entry.Image.OffsetX = (rectWidth - width) / 2;
    if (style.Horizontal == HAlign::Right) entry.Image.OffsetX = rectWidth - width;
    if (style.Vertical == VAlign::Middle) entry.Image.OffsetY = (rectHeight - height) / 2;
    if (style.Vertical == VAlign::Bottom) entry.Image.OffsetY = rectHeight - height;
    // The entry is stored even without a texture, for example for text of only spaces, so the
    // layout is not repeated each frame. Callers get null for it.
    auto [inserted, ok] = _entries.emplace(std::move(key), std::move(entry));
    (void)ok;
    return inserted->second.Image.Texture ? &inserted->second.Image : nullptr;
}

// Has to run once per frame, as eviction counts these calls. An entry last used at frame 10 is
// freed when the counter reaches 101.
void TextRenderer::EndFrame() {
    ++_frame;
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (_frame - it->second.LastUsed > EvictAfterFrames) {
            if (it->second.Image.Texture) SDL_DestroyTexture(it->second.Image.Texture);
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

// Call this while the SDL renderer still exists, because destroying a renderer also frees its
// textures. Fonts stay open, and the next Get() rebuilds what it needs.
void TextRenderer::Clear() {
    for (auto& [key, entry] : _entries) {
        if (entry.Image.Texture) SDL_DestroyTexture(entry.Image.Texture);
    }
    _entries.clear();
}

}  // namespace render
