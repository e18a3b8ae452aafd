// Text and icons rasterised with the real fonts into the offscreen target, checked by pixels.
#include <gtest/gtest.h>

#include <SDL.h>

#include "render/IconCodepoints.h"
#include "render/OffscreenTarget.h"
#include "render/TextRenderer.h"

namespace {

struct InkCount {
    int Inside = 0;
    int Outside = 0;
};

// Counts pixels brighter than the black background inside and outside a rect.
InkCount CountInk(const render::RgbaImage& image, SDL_Rect rect) {
    InkCount count;
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            const auto p = image.At(x, y);
            // A channel has to exceed 60 to count, so faint edge pixels of antialiased glyphs are
            // not taken for ink. The lowest byte is not looked at.
            const bool ink = ((p >> 24) & 0xFF) > 60 || ((p >> 16) & 0xFF) > 60 || ((p >> 8) & 0xFF) > 60;
            // The right and bottom edges are exclusive: a rect at x 20 with width 90 covers
            // columns 20 to 109.
            const bool inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
            if (ink) (inside ? count.Inside : count.Outside)++;
        }
    }
    return count;
}

class TextRendererTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may use text and target
    // without checking them again.
    void SetUp() override {
        auto created = render::TextRenderer::Create();
        ASSERT_TRUE(created.Ok()) << created.Error();
        text = std::move(created.Value());
        ASSERT_TRUE(target.Valid());
    }

    // Clears the whole target to black, draws the text at the offsets that Get worked out for this
    // rect size, and reads the pixels back. When Get returns null the picture stays black.
    render::RgbaImage Draw(const std::string& s, const render::TextStyle& style, SDL_Rect rect) {
        SDL_Renderer* r = target.Renderer();
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        if (const auto* image = text->Get(r, s, style, rect.w, rect.h)) {
            SDL_Rect dst{rect.x + image->OffsetX, rect.y + image->OffsetY, image->Width, image->Height};
            // Cuts off whatever would fall outside the rect. The clip is lifted afterwards because
            // it is renderer state and would limit later drawing too.
            SDL_RenderSetClipRect(r, &rect);
            SDL_RenderCopy(r, image->Texture, nullptr, &dst);
            SDL_RenderSetClipRect(r, nullptr);
        }
        target.Present();
        return target.ReadPixels().Value();
    }

    // Declared before text so that it is destroyed after it: the cached textures were made with
    // this target's renderer.
    render::OffscreenTarget target{200, 200};
    std::unique_ptr<render::TextRenderer> text;
};

TEST_F(TextRendererTest, ChineseTextWrapsInsideItsRect) {
    render::TextStyle style;
    style.PixelSize = 20;
    const SDL_Rect rect{20, 30, 90, 100};
    const auto lines = text->Layout("延迟镜像练习开始录制", style, rect.w, rect.h);
    // Ten characters of about 20 pixels need roughly 200, more than twice the 90 on offer, so one
    // line cannot hold them.
    ASSERT_GE(lines.size(), 2u);
    // Checks the measured width itself, since the clip in Draw would hide a line that is too long.
    for (const auto& line : lines) EXPECT_LE(text->MeasureWidth(line, style.PixelSize), rect.w) << line;

    const auto image = Draw("延迟镜像练习开始录制", style, rect);
    const auto ink = CountInk(image, rect);
    EXPECT_GT(ink.Inside, 200) << "the glyphs were not drawn";
    EXPECT_EQ(ink.Outside, 0);
}

TEST_F(TextRendererTest, AlignmentPlacesTheTextInTheRect) {
    render::TextStyle style;
    style.PixelSize = 16;
    style.Horizontal = render::HAlign::Right;
    style.Vertical = render::VAlign::Bottom;
    // The rect is the whole target, so the position of the ink comes from the alignment alone. Two
    // 16-pixel characters take about 32 by 16, well within the 60 by 40 corner checked below.
    const SDL_Rect rect{0, 0, 200, 200};
    const auto image = Draw("开始", style, rect);
    // All ink sits in the bottom-right corner.
    const auto corner = CountInk(image, SDL_Rect{140, 160, 60, 40});
    EXPECT_GT(corner.Inside, 30);
    EXPECT_EQ(corner.Outside, 0);
}

TEST_F(TextRendererTest, IconsComeFromTheIconFont) {
    render::TextStyle style;
    style.PixelSize = 48;
    const std::string play = render::IconCodepoints::Default().Utf8("play_arrow");
    // Get returns null for empty text, so an empty icon string would only show up later as a blank
    // picture.
    ASSERT_FALSE(play.empty());
    EXPECT_GT(text->MeasureWidth(play, 48), 30);
    const SDL_Rect rect{50, 50, 60, 60};
    const auto image = Draw(play, style, rect);
    const auto ink = CountInk(image, rect);
    // A filled triangle: lots of ink, and its left half holds more of it than its right half.
    EXPECT_GT(ink.Inside, 200);
    // Covers columns 50 to 79, the left half of the 60-wide rect.
    const auto left = CountInk(image, SDL_Rect{50, 50, 30, 60});
    EXPECT_GT(left.Inside, ink.Inside / 2);
}

TEST_F(TextRendererTest, CachesByContentAndEvictsUnusedEntries) {
    render::TextStyle style;
    const auto* first = text->Get(target.Renderer(), "缓存", style, 100, 30);
    ASSERT_NE(first, nullptr);
    // The same pointer means the entry was reused, not drawn again into an equal one.
    EXPECT_EQ(text->Get(target.Renderer(), "缓存", style, 100, 30), first);
    EXPECT_EQ(text->CachedCount(), 1u);
    // Only the width differs, 120 instead of 100, and that is enough for a second entry: the box
    // is part of the cache key.
    text->Get(target.Renderer(), "缓存", style, 120, 30);
    EXPECT_EQ(text->CachedCount(), 2u);
    EXPECT_EQ(text->Get(target.Renderer(), "", style, 100, 30), nullptr);
    // No Get happens between these frames, so both entries go unused for all 200. The test asks
    // only that they are gone by then, not at which frame.
    for (int i = 0; i < 200; ++i) text->EndFrame();
    EXPECT_EQ(text->CachedCount(), 0u);
}

}  // namespace
