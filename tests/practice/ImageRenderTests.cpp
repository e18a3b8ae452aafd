/*
 * Checks the geometry helpers for showing pictures and videos: mirroring and rotating a node,
 * fitting a texture into bounds, the pan range of a cropped video, and letterboxing raw RGBA
 * pixels. Each test feeds in small sizes whose results can be worked out by hand. The node tests
 * run several calls on one node, so each expectation depends on the state left by the calls before
 * it.
 */
#include <gtest/gtest.h>

#include "engine/Image.h"
#include "engine/Node.h"
#include "practice/ImageRender.h"
#include "practice/PictureFit.h"
#include "practice/UVRectHelper.h"

namespace practice {
namespace {

TEST(ImageRender, MirrorFlipsTheShownHorizontalAxis) {
    engine::Node image("Picture");
    // At 90 degrees the node's local y axis lies horizontally on screen, so y changes sign; at 180
    // degrees it is x again.
    image.SetRotation(90);
    image.SetScale({1, -1});
    ImageRender::Mirror(image);
    EXPECT_EQ(image.Scale(), (engine::Vec2{1, 1}));
    ImageRender::Mirror(image);
    EXPECT_EQ(image.Scale(), (engine::Vec2{1, -1}));
    image.SetRotation(180);
    ImageRender::Mirror(image);
    EXPECT_EQ(image.Scale(), (engine::Vec2{-1, 1}));
    ImageRender::Mirror(image);
    EXPECT_EQ(image.Scale(), (engine::Vec2{1, 1}));
}

TEST(ImageRender, FitsTheTextureWithinTheBoundsAndRotates) {
    engine::Node image("Picture");
    image.AddComponent<engine::Image>().SetTexture(engine::Texture::Create(640, 480));
    ImageRender::ResizeByTextureSize(image, engine::Vec2{375, 812.5f});
    // The tighter ratio wins: 375/640 = 0.586 against 812.5/480 = 1.69, so the height becomes 480
    // * 0.586 = 281.25.
    EXPECT_FLOAT_EQ(image.Size().x, 375);
    EXPECT_FLOAT_EQ(image.Size().y, 281.25f);
    // Rotate takes its bounds from these static values, so they must be set before the call, and
    // they stay set after this test.
    ImageRender::Screen::width = 375;
    ImageRender::Screen::height = 812.5f;
    // Turned by 90 degrees the bounds swap: the picture's width runs along the screen's height.
    ImageRender::Rotate(image, 90);
    EXPECT_FLOAT_EQ(image.Rotation(), 90);
    // With bounds of 812.5 x 375 the height limits: 375/480 = 0.78125, and 640 * 0.78125 = 500.
    EXPECT_FLOAT_EQ(image.Size().x, 500);
    EXPECT_FLOAT_EQ(image.Size().y, 375);
    // The angle is added to the current rotation, so -90 returns to 0 and the first fit.
    ImageRender::Rotate(image, -90);
    EXPECT_FLOAT_EQ(image.Rotation(), 0);
    EXPECT_FLOAT_EQ(image.Size().x, 375);
    // Without a texture nothing changes.
    engine::Node empty("Empty");
    empty.SetSize({10, 20});
    ImageRender::ResizeByTextureSize(empty, engine::Vec2{100, 100});
    EXPECT_EQ(empty.Size(), (engine::Vec2{10, 20}));
}

TEST(UVRectHelper, SizeLimtGivesThePanRangeOfACroppedVideo) {
    auto ranges = UVRectHelper::SizeLimt({375, 406.25f}, {1920, 1080}, {0, 0, 1, 1});
    // Scaled to fill the height, the video is 722.2 wide; half the 347.2 overflow, divided by the
    // container width, gives 0.463.
    const float a = (1920 * 406.25f / 1080 - 375) * 0.5f / 375;
    EXPECT_NEAR(a, 0.463, 1e-3);
    EXPECT_NEAR(ranges[0].x, -a, 1e-5);
    EXPECT_NEAR(ranges[0].y, a, 1e-5);
    EXPECT_NEAR(ranges[1].x, 0, 1e-5);
    EXPECT_NEAR(ranges[1].y, 0, 1e-5);
    EXPECT_NEAR(ranges[2].x, 1 - a, 1e-5);
    // A portrait video in a wide container overflows top and bottom.
    ranges = UVRectHelper::SizeLimt({400, 200}, {1080, 1920}, {0, 0.1f, 1, 0.5f});
    const float b = (1920 * (400.0f / 1080) - 200) * 0.5f / 200;
    EXPECT_NEAR(ranges[0].x, 0, 1e-5);
    EXPECT_NEAR(ranges[1].x, -b, 1e-5);
    // The rect's height of 0.5 widens the upper limit by 0.5; the full height of 1 above added
    // nothing.
    EXPECT_NEAR(ranges[1].y, b + 0.5f, 1e-5);
}

TEST(PictureFit, LetterboxesAnotherSizeAndNeverReadsOutside) {
    // A 4x2 picture (columns 10, 20, 30, 40) into a 4x4 texture: rows 1 and 2, bars black.
    std::vector<std::uint8_t> source;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) source.insert(source.end(), {static_cast<std::uint8_t>(10 * (x + 1)), 0, 0, 255});
    // Prefilled with 7 so that bars left unwritten would fail the checks for black and for alpha
    // 255.
    std::vector<std::uint8_t> target(4 * 4 * 4, 7);
    FitPicture(source, 4, 2, target, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t red = target[(y * 4 + x) * 4];
            EXPECT_EQ(red, (y == 1 || y == 2) ? 10 * (x + 1) : 0) << x << "," << y;
            EXPECT_EQ(target[(y * 4 + x) * 4 + 3], 255);
        }
    }
    // A size that does not match its span leaves the target alone.
    std::vector<std::uint8_t> untouched(16, 9);
    // 8x8 needs 256 bytes but the source holds 32; the target's 16 bytes do match 2x2.
    FitPicture(source, 8, 8, untouched, 2, 2);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(16, 9));
}

}  // namespace
}  // namespace practice
