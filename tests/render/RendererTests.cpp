// The renderer's pictures checked by pixels: draw order, image transforms, text, clipping,
// uploads and screenshots.
#include <filesystem>

#include "RenderFixture.h"
#include "engine/ContentSizeFitter.h"
#include "engine/InputField.h"
#include "engine/RectMask.h"
#include "engine/Text.h"
#include "engine/Texture.h"
#include "render/IconCodepoints.h"
#include "render/PngWriter.h"

namespace rendertest {
namespace {

using engine::Color;

// Counts of drawn pixels, used to show both that something appears in a rect and that nothing
// spills out of it.
struct Ink {
    int Inside = 0;
    int Outside = 0;
};

// Pixels that differ from the background colour, inside and outside a rect.
Ink CountInk(const render::RgbaImage& image, std::uint32_t background, int x0, int y0, int w, int h) {
    Ink ink;
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            // The shift drops alpha, so the background is given as 0xRRGGBB.
            if ((image.At(x, y) >> 8) == background) continue;
            // The right and bottom edges are exclusive: a rect at 10 with width 80 covers columns
            // 10 to 89.
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            (inside ? ink.Inside : ink.Outside)++;
        }
    }
    return ink;
}

// Two texels side by side, so a picture shows by its colours alone whether it was mirrored or
// cropped.
std::shared_ptr<engine::Texture> LeftRedRightBlue() {
    auto texture = engine::Texture::Create(2, 1);
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_TRUE(static_cast<bool>(texture->SetPixels(pixels)));
    return texture;
}

TEST_F(RenderFixture, CanvasesDrawInDrawOrderAndNodesInTreeOrder) {
    Load("Below", [](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, Color::Rgb(255, 0, 0));
        Place(canvas, "First", 0, 0, 60, 100).AddComponent<engine::Image>().SetColor(Color::Rgb(0, 0, 255));
        Place(canvas, "Second", 30, 0, 60, 100).AddComponent<engine::Image>().SetColor(Color::Rgb(0, 255, 0));
    });
    // Loading this scene leaves the first one loaded, so both canvases are drawn in the same
    // frame.
    Load("Above", [](engine::Scene& s) {
        // Built without MakeCanvas, whose full-display background would hide the scene beneath.
        engine::Node& canvas = s.CreateRoot("Canvas");
        canvas.AddComponent<engine::Canvas>().SetDrawOrder(1);
        Place(canvas, "Corner", 150, 50, 50, 50).AddComponent<engine::Image>().SetColor(Color::Rgb(255, 255, 0));
    });
    auto image = Pixels();
    EXPECT_EQ(Rgb(image, 10, 10), 0x0000FFu);   // First alone
    EXPECT_EQ(Rgb(image, 45, 10), 0x00FF00u);   // Second over First (later sibling on top)
    EXPECT_EQ(Rgb(image, 120, 10), 0xFF0000u);  // background
    EXPECT_EQ(Rgb(image, 170, 70), 0xFFFF00u);  // the canvas of draw order 1 above

    // A lower draw order puts the later scene's canvas beneath the other one.
    Find("Above", "Canvas")->Get<engine::Canvas>().SetDrawOrder(-1);
    // The change shows in the next drawn frame: the yellow corner now lies beneath the opaque red
    // background.
    Frame();
    image = Pixels();
    EXPECT_EQ(Rgb(image, 170, 70), 0xFF0000u);
}

TEST_F(RenderFixture, ImagesHonourUvRectMirroringRotationTintAndAlpha) {
    const auto texture = LeftRedRightBlue();
    Load("Pictures", [&](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, Color::Black());
        auto& plain = Place(canvas, "Plain", 0, 0, 40, 40).AddComponent<engine::Image>();
        plain.SetTexture(texture);
        // Mirrored about its centre, so it stays where it is.
        engine::Node& mirrored = Place(canvas, "Mirrored", 50, 0, 40, 40);
        mirrored.SetPivot({0.5f, 0.5f});
        // With the pivot at the centre, the position names the centre too: 50 + 40 / 2 = 70 across
        // and 40 / 2 = 20 down. Left at the corner position, the picture would move by half its
        // size.
        mirrored.SetPosition({70, 20});
        mirrored.SetScale({-1, 1});
        mirrored.AddComponent<engine::Image>().SetTexture(texture);
        auto& right = Place(canvas, "RightHalf", 100, 0, 40, 40).AddComponent<engine::Image>();
        right.SetTexture(texture);
        // Given as x, y, width and height in fractions of the texture. The blue half is stretched
        // over the whole node, so both samples at 110 and 130 are blue.
        right.SetUvRect({0.5f, 0, 0.5f, 1});
        auto& tinted = Place(canvas, "Tinted", 150, 0, 40, 40).AddComponent<engine::Image>();
        // No texture is set, so this is a plain white fill at half alpha, which over black gives
        // about 128.
        tinted.SetColor(Color(1, 1, 1, 0.5f));
        engine::Node& bar = Place(canvas, "Bar", 60, 50, 80, 10);
        bar.SetPivot({0.5f, 0.5f});
        bar.SetPosition({100, 45});
        // Lying flat, the bar would cover columns 60 to 139; upright it covers rows 5 to 84
        // instead. The samples 35 above and below the centre are therefore green, and those 30 to
        // either side are black.
        bar.SetRotation(90);
        bar.AddComponent<engine::Image>().SetColor(Color::Rgb(0, 255, 0));
    });
    const auto image = Pixels();
    EXPECT_EQ(Rgb(image, 10, 20), 0xFF0000u);
    EXPECT_EQ(Rgb(image, 30, 20), 0x0000FFu);
    EXPECT_EQ(Rgb(image, 60, 20), 0x0000FFu);   // mirrored: blue on the left
    EXPECT_EQ(Rgb(image, 80, 20), 0xFF0000u);
    EXPECT_EQ(Rgb(image, 110, 20), 0x0000FFu);  // only the texture's right half
    EXPECT_EQ(Rgb(image, 130, 20), 0x0000FFu);
    const std::uint32_t half = Rgb(image, 170, 20);
    EXPECT_NEAR(static_cast<int>(half >> 16), 128, 3);  // white at 50% over black
    // The 80 x 10 bar turned by 90 degrees stands upright around (100, 45).
    EXPECT_EQ(Rgb(image, 100, 45 - 35), 0x00FF00u);
    EXPECT_EQ(Rgb(image, 100, 45 + 35), 0x00FF00u);
    EXPECT_EQ(Rgb(image, 100 - 30, 45), 0x000000u);
    EXPECT_EQ(Rgb(image, 100 + 30, 45), 0x000000u);
}

// The title's rect and the icon's rect do not overlap, so ink can be counted for each of them in
// one picture.
TEST_F(RenderFixture, TextAndIconsAreDrawnInsideTheirRects) {
    Load("Words", [](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, Color::White());
        // Ten characters at size 16 are about 160 pixels wide, twice the rect's width, so they do
        // not fit on one line within it.
        auto& text = Place(canvas, "Title", 10, 10, 80, 60).AddComponent<engine::Text>("延迟镜像练习开始录制", 16);
        text.SetColor(Color::Black());
        auto& icon = Place(canvas, "Play", 120, 20, 40, 40).AddComponent<engine::Text>(
            render::IconCodepoints::Default().Utf8("play_arrow"), 32);
        icon.SetIconFont(true);
        icon.SetColor(Color::Rgb(255, 0, 0));
        icon.SetAlignment(engine::TextAlignment::MiddleCenter);
    });
    const auto image = Pixels();
    const auto text = CountInk(image, 0xFFFFFFu, 10, 10, 80, 60);
    const auto icon = CountInk(image, 0xFFFFFFu, 120, 20, 40, 40);
    EXPECT_GT(text.Inside, 150);
    EXPECT_GT(icon.Inside, 150);
    // The pixels outside the text's rect include those of the icon, so equal counts mean that
    // neither the text nor the icon leaves its own rect.
    EXPECT_EQ(text.Outside, icon.Inside);  // nothing but the icon outside the text's rect
    // The icon is in its colour (glyph interiors are fully covered).
    int red = 0;
    for (int y = 20; y < 60; ++y) {
        // Adds 1 for each pure red pixel. Smoothed edge pixels are mixed with the white beneath
        // and do not count.
        for (int x = 120; x < 160; ++x) red += Rgb(image, x, y) == 0xFF0000u;
    }
    EXPECT_GT(red, 50);
}

TEST_F(RenderFixture, LayoutMeasuresTextWithTheRealFont) {
    Load("Fit", [](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, Color::White());
        // Starts at 10 x 10, so the sizes checked below can only come from the fitter.
        engine::Node& label = Place(canvas, "Label", 10, 10, 10, 10);
        label.AddComponent<engine::Text>("延迟镜像 delay", 20);
        auto& fitter = label.AddComponent<engine::ContentSizeFitter>();
        fitter.SetHorizontalFit(engine::FitMode::PreferredSize);
        fitter.SetVerticalFit(engine::FitMode::PreferredSize);
    });
    Frame();
    const engine::Node* label = Find("Fit", "Canvas/Label");
    ASSERT_NE(label, nullptr);
    // The layout must agree with the renderer's own measurement, or text would be cut or leave
    // gaps. The check for more than 100 rules out that both are merely zero.
    EXPECT_FLOAT_EQ(label->Width(), static_cast<float>(renderer->Text().MeasureWidth("延迟镜像 delay", 20)));
    EXPECT_FLOAT_EQ(label->Height(), static_cast<float>(renderer->Text().LineHeight(20)));
    EXPECT_GT(label->Width(), 100);
}

TEST_F(RenderFixture, RectMaskClipsDescendants) {
    Load("Scroll", [](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, Color::Black());
        engine::Node& viewport = Place(canvas, "Viewport", 50, 25, 50, 50);
        viewport.AddComponent<engine::RectMask>();
        // Placed relative to the viewport at (50, 25), so the content begins at (0, 0) and covers
        // the whole display. Without the mask every pixel would be white.
        Place(viewport, "Content", -50, -25, 200, 100).AddComponent<engine::Image>().SetColor(Color::White());
    });
    const auto ink = CountInk(Pixels(), 0x000000u, 50, 25, 50, 50);
    // Exact counts: the mask's edges fall on whole pixels, so no row or column may be lost or
    // added.
    EXPECT_EQ(ink.Inside, 50 * 50);
    EXPECT_EQ(ink.Outside, 0);
}

TEST_F(RenderFixture, TexturesUploadOnlyWhenTheirVersionChanges) {
    auto texture = engine::Texture::Create(4, 4);
    texture->Fill(255, 0, 0, 255);
    Load("Video", [&](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, Color::Black());
        Place(canvas, "Picture", 0, 0, 100, 100).AddComponent<engine::Image>().SetTexture(texture);
    });
    // Load has already drawn the picture, so these further frames must reuse the same upload.
    Frame();
    Frame();
    EXPECT_EQ(renderer->Textures().Uploads(), 1u);
    EXPECT_EQ(Rgb(Pixels(), 50, 50), 0xFF0000u);

    texture->Fill(0, 255, 0, 255);  // Fill is a change: a new version
    // Two frames after one change must add a single upload, bringing the total from 1 to 2.
    Frame();
    Frame();
    EXPECT_EQ(renderer->Textures().Uploads(), 2u);
    EXPECT_EQ(Rgb(Pixels(), 50, 50), 0x00FF00u);
}

// A 16 x 8 picture whose every pixel has its own colour; alpha 255, or `alpha` in its left half.
std::shared_ptr<engine::Texture> Numbered(std::uint8_t alpha = 255) {
    auto texture = engine::Texture::Create(16, 8);
    auto pixels = texture->MutablePixels();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = pixels.data() + (y * 16 + x) * 4;
            // The largest values are 16 * 15 = 240, 32 * 7 = 224 and 40 + 15 + 7 = 62, so none
            // overflows a byte. Red gives the column and green the row, so a shift by a single
            // texel changes the colour.
            p[0] = static_cast<std::uint8_t>(16 * x);
            p[1] = static_cast<std::uint8_t>(32 * y);
            p[2] = static_cast<std::uint8_t>(40 + x + y);
            p[3] = x < 8 ? alpha : 255;
        }
    }
    // Direct writes are completed by Apply, while Fill marks the change by itself.
    texture->Apply();
    return texture;
}

// Packs a texel as 0xRRGGBB, the form Rgb gives for a screen pixel, so the two compare directly.
// Alpha is left out.
std::uint32_t TexelRgb(const engine::Texture& texture, int x, int y) {
    const std::uint8_t* p = texture.Pixels().data() + (y * texture.Width() + x) * 4;
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

// Compares pictures texel by texel with what is on the screen, so a mirrored copy that is shifted,
// filtered or stale by even one pixel fails. Translucent pictures are checked by calculated blends
// instead.
TEST_F(RenderFixture, OpaqueAndMirroredPicturesShowTheirOwnPixelsWhileTranslucentOnesBlend) {
    const auto picture = Numbered();
    const auto translucent = Numbered(128);
    struct Placed {
        const char* name;
        float x, y;
        engine::Vec2 scale;
    };
    // Each at one pixel per texel, turned about its centre so it keeps its place.
    const Placed placed[] = {{"Plain", 0, 0, {1, 1}}, {"LeftRight", 20, 0, {-1, 1}}, {"UpsideDown", 40, 0, {1, -1}},
                             {"Both", 60, 0, {-1, -1}}};
    Load("Pictures", [&](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, Color::Rgb(255, 0, 0));
        for (const auto& p : placed) {
            engine::Node& node = Place(canvas, p.name, p.x, p.y, 16, 8);
            node.SetPivot({0.5f, 0.5f});
            // Half of 16 x 8 is added to the corner to give the centre, so mirroring keeps each
            // picture in its own columns.
            node.SetPosition({p.x + 8, p.y + 4});
            node.SetScale(p.scale);
            node.AddComponent<engine::Image>().SetTexture(picture);
        }
        // The texture's right half, mirrored.
        engine::Node& half = Place(canvas, "RightHalfMirrored", 84, 4, 8, 8);
        // The position stays at (84, 4), which becomes the centre once the pivot moves, so this 8
        // x 8 node covers columns 80 to 87 and rows 0 to 7.
        half.SetPivot({0.5f, 0.5f});
        half.SetScale({-1, 1});
        auto& halfImage = half.AddComponent<engine::Image>();
        halfImage.SetTexture(picture);
        halfImage.SetUvRect({0.5f, 0, 0.5f, 1});
        Place(canvas, "Translucent", 100, 0, 16, 8).AddComponent<engine::Image>().SetTexture(translucent);
        engine::Node& mirroredTranslucent = Place(canvas, "MirroredTranslucent", 120, 0, 16, 8);
        mirroredTranslucent.SetPivot({0.5f, 0.5f});
        mirroredTranslucent.SetPosition({128, 4});
        mirroredTranslucent.SetScale({-1, 1});
        mirroredTranslucent.AddComponent<engine::Image>().SetTexture(translucent);
        auto& tinted = Place(canvas, "HalfTinted", 140, 0, 16, 8).AddComponent<engine::Image>();
        tinted.SetTexture(picture);
        tinted.SetColor(Color(1, 1, 1, 0.5f));
        Place(canvas, "OpaqueFill", 0, 20, 10, 10).AddComponent<engine::Image>().SetColor(Color::Rgb(0, 0, 255));
        Place(canvas, "TranslucentFill", 20, 20, 10, 10).AddComponent<engine::Image>().SetColor(Color(0, 0, 1, 0.5f));
    });
    // Each ASSERT leaves only this lambda at the first mismatch, so one wrong picture does not
    // report every pixel, and the rest of the test still runs.
    auto check = [&](const render::RgbaImage& image, const engine::Texture& texture) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                ASSERT_EQ(Rgb(image, x, y), TexelRgb(texture, x, y)) << x << "," << y;
                // Mirrored across, column x shows texel 15 - x; upside down, row y shows texel 7 -
                // y.
                ASSERT_EQ(Rgb(image, 20 + x, y), TexelRgb(texture, 15 - x, y)) << x << "," << y;
                ASSERT_EQ(Rgb(image, 40 + x, y), TexelRgb(texture, x, 7 - y)) << x << "," << y;
                ASSERT_EQ(Rgb(image, 60 + x, y), TexelRgb(texture, 15 - x, 7 - y)) << x << "," << y;
                if (x < 8) {
                    // Only the right half is shown, reversed: column 80 holds texel 15 and column
                    // 87 holds texel 8.
                    ASSERT_EQ(Rgb(image, 80 + x, y), TexelRgb(texture, 15 - x, y)) << x << "," << y;
                }
            }
        }
    };
    auto image = Pixels();
    check(image, *picture);
    // Translucent texels blend with the red beneath, mirrored or not; opaque ones do not.
    for (int y = 0; y < 8; ++y) {
        // Texel 2 lies in the left half, where alpha is 128, and its red is 16 * 2 = 32.
        const std::uint32_t texel = TexelRgb(*translucent, 2, y);
        EXPECT_NE(Rgb(image, 102, y), texel);
        // Over the red background this is (255 * 127 + 32 * 128) / 255, about 143; the tolerance
        // of 2 allows for rounding.
        EXPECT_NEAR(static_cast<int>(Rgb(image, 102, y) >> 16), (255 * 127 + 32 * 128) / 255, 2);
        EXPECT_EQ(Rgb(image, 120 + 13, y), Rgb(image, 102, y));  // texel 2 mirrored to column 13
        // Column 110 shows texel 10, in the half with alpha 255, so it must match exactly although
        // its neighbours blend.
        EXPECT_EQ(Rgb(image, 110, y), TexelRgb(*translucent, 10, y));
        EXPECT_NEAR(static_cast<int>(Rgb(image, 142, y) >> 16), (255 + 32) / 2, 2);  // a half-transparent tint
    }
    EXPECT_EQ(Rgb(image, 5, 25), 0x0000FFu);
    // Blue at half alpha over red: blue becomes 128 and red keeps the other 127.
    EXPECT_EQ(Rgb(image, 25, 25), 0x7F0080u);

    // The mirrored copies follow the picture's changes, and so does what is known of its alpha.
    auto pixels = picture->MutablePixels();
    // Steps over whole pixels, so only red is inverted and alpha stays as it was. Texel 0 goes
    // from red 0 to 255.
    for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i] = static_cast<std::uint8_t>(255 - pixels[i]);
    picture->Apply();
    // The formerly translucent picture is now fully opaque, so pure green must show in the plain
    // copy at 102 and the mirrored one at 133.
    translucent->Fill(0, 255, 0, 255);
    Frame();
    image = Pixels();
    check(image, *picture);
    EXPECT_EQ(Rgb(image, 102, 3), 0x00FF00u);
    EXPECT_EQ(Rgb(image, 133, 3), 0x00FF00u);
    // Now fully transparent: the red background must show through. Still treating the picture as
    // opaque would leave it green.
    translucent->Fill(0, 255, 0, 0);
    Frame();
    image = Pixels();
    EXPECT_EQ(Rgb(image, 102, 3), 0xFF0000u);
    EXPECT_EQ(Rgb(image, 133, 3), 0xFF0000u);
}

TEST_F(RenderFixture, RoundedCornersAreCutAndSmooth) {
    Load("Cards", [](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, Color::Black());
        auto& card = Place(canvas, "Card", 20, 20, 100, 60).AddComponent<engine::Image>();
        card.SetColor(Color::White());
        // The corner's arc is centred at (40, 40). Pixel (21, 21) is about 26 away, beyond the
        // radius of 20, and so stays black.
        card.SetCornerRadius(20);
    });
    const auto image = Pixels();
    EXPECT_EQ(Rgb(image, 21, 21), 0x000000u);    // the corner is cut away
    EXPECT_EQ(Rgb(image, 70, 50), 0xFFFFFFu);    // the middle is filled
    // The top edge is straight from column 40 to 100 and the left edge from row 40 to 60, so these
    // samples on the outermost pixels are fully white.
    EXPECT_EQ(Rgb(image, 70, 20), 0xFFFFFFu);    // straight edges are full
    EXPECT_EQ(Rgb(image, 20, 50), 0xFFFFFFu);
    // Along the arc some pixels are only partly covered: the edge is smoothed.
    int partial = 0;
    for (int y = 20; y < 40; ++y) {
        for (int x = 20; x < 40; ++x) {
            const int v = static_cast<int>(Rgb(image, x, y) >> 16);
            // Counts grey values only; the limits leave out pixels that are almost fully black or
            // white. A hard-edged corner would give none.
            partial += v > 20 && v < 235;
        }
    }
    EXPECT_GT(partial, 10);
}

TEST_F(RenderFixture, TheFocusedFieldShowsItsCaret) {
    Load("Form", [](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, Color::White());
        engine::Node& field = Place(canvas, "Field", 20, 20, 160, 30);
        engine::Node& shown = Place(field, "Text", 0, 0, 160, 30);
        auto& text = shown.AddComponent<engine::Text>("", 16);
        text.SetColor(Color::Black());
        field.AddComponent<engine::InputField>().SetTextComponent(&text);
    });
    auto& field = Find("Form", "Canvas/Field")->Get<engine::InputField>();
    // Counts dark pixels over the field's rows 20 to 49, judging by the red byte, which is enough
    // for black on white.
    const auto darkInColumn = [](const render::RgbaImage& image, int x) {
        int n = 0;
        for (int y = 20; y < 50; ++y) n += (image.At(x, y) >> 24) < 100;
        return n;
    };
    Frame();
    EXPECT_EQ(darkInColumn(Pixels(), 20), 0);  // no focus, no caret
    // The caret appears only for the field that has the focus in the event system, so setting text
    // alone would not show it.
    app.Events().SetFocus(&field);
    field.SetText("abc");
    field.MoveCaretToStart();
    Frame();
    // The caret is a line of about the text's height at the start of the field.
    EXPECT_GT(darkInColumn(Pixels(), 20), 12);
    // With the caret moved away, the field's first column is empty again. This also shows that the
    // dark pixels counted before were the caret and not part of the first letter.
    field.MoveCaretToEnd();
    Frame();
    EXPECT_EQ(darkInColumn(Pixels(), 20), 0);
}

TEST_F(RenderFixture, ResizingTheOffscreenTargetKeepsTextAndPictures) {
    auto texture = engine::Texture::Create(2, 2);
    texture->Fill(0, 255, 0, 255);
    Load("Turning", [&](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, Color::White());
        Place(canvas, "Picture", 0, 0, 20, 20).AddComponent<engine::Image>().SetTexture(texture);
        Place(canvas, "Label", 30, 0, 60, 30).AddComponent<engine::Text>("旋转", 16).SetColor(Color::Black());
    });
    // The new size needs a new SDL renderer: every cached texture must be made again for it.
    target.Resize(100, 200);
    // The app keeps its own display size, so it has to be told along with the target; the layout
    // and the picture would otherwise differ.
    app.SetDisplaySize(100, 200);
    Frame();
    const auto image = Pixels();
    ASSERT_EQ(image.Width, 100);
    ASSERT_EQ(image.Height, 200);
    // The texture's content has not changed since its last upload, so only remaking it for the new
    // size can bring the green back.
    EXPECT_EQ(Rgb(image, 10, 10), 0x00FF00u);
    EXPECT_GT(CountInk(image, 0xFFFFFFu, 30, 0, 60, 30).Inside, 40);
}

TEST_F(RenderFixture, AFrameListenerSeesEveryDrawnFrame) {
    Load("Recorded", [](engine::Scene& s) { MakeCanvas(s, 0, Color::Rgb(0, 0, 255)); });
    int frames = 0;
    std::uint32_t seen = 0;
    renderer->SetFrameListener([&](const render::RgbaImage& frame) {
        ++frames;
        // Read without the shift, so the expected values below include the opaque alpha FF in the
        // lowest byte.
        seen = frame.At(Width / 2, Height / 2);
    });
    Frame();
    Frame();
    EXPECT_EQ(seen, 0x0000FFFFu);
    // Each frame is read back anew, also into a buffer kept from the last one, and at a new size.
    Find("Recorded", "Canvas/Background")->Get<engine::Image>().SetColor(Color::Rgb(0, 255, 0));
    int width = 0;
    // Replaces the first listener rather than joining it; both add to the same count. The middle
    // is now taken from the frame's own size, because the width is about to change.
    renderer->SetFrameListener([&](const render::RgbaImage& frame) {
        ++frames;
        seen = frame.At(frame.Width / 2, frame.Height / 2);
        width = frame.Width;
    });
    Frame();
    EXPECT_EQ(seen, 0x00FF00FFu);
    target.Resize(Width * 2, Height);
    app.SetDisplaySize(Width * 2, Height);
    Find("Recorded", "Canvas/Background")->Get<engine::Image>().SetColor(Color::Rgb(255, 0, 0));
    Frame();
    EXPECT_EQ(width, Width * 2);
    EXPECT_EQ(seen, 0xFF0000FFu);
    // An empty function removes the listener, so the last frame is not counted: two frames, one
    // after the colour change and one after the resize make 4.
    renderer->SetFrameListener({});
    Frame();
    EXPECT_EQ(frames, 4);
}

TEST_F(RenderFixture, ScreenshotWritesTheFrameAsPng) {
    Load("Shot", [](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, Color::Rgb(247, 247, 250));
        Place(canvas, "Box", 20, 20, 10, 10).AddComponent<engine::Image>().SetColor(Color::Rgb(255, 59, 48));
    });
    const auto path = (std::filesystem::temp_directory_path() / "stepback-render-shot.png").string();
    // No further frame is needed, because Load has already drawn the scene.
    auto written = renderer->Screenshot(path);
    ASSERT_TRUE(written.Ok()) << written.Error();
    auto read = render::PngWriter::Read(path);
    ASSERT_TRUE(read.Ok()) << read.Error();
    EXPECT_EQ(read.Value().Width, Width);
    EXPECT_EQ(read.Value().Height, Height);
    // The box's 255, 59, 48 is FF 3B 30 in hex, and the background's 247, 247, 250 is F7 F7 FA,
    // each followed by opaque alpha.
    EXPECT_EQ(read.Value().At(25, 25), 0xFF3B30FFu);
    EXPECT_EQ(read.Value().At(100, 50), 0xF7F7FAFFu);
    std::filesystem::remove(path);
    // A path that cannot be written is reported through the result.
    EXPECT_FALSE(renderer->Screenshot("/nonexistent-dir/shot.png").Ok());
}

}  // namespace
}  // namespace rendertest
