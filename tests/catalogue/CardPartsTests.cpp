// The small rules of the catalogue's cards and lists: a length as "mm:ss", the part of a picture
// that fills a card's element, and which way a drag step on the strip counts.

#include <gtest/gtest.h>

#include "catalogue/CardPicture.h"
#include "catalogue/ScrollRectEx.h"
#include "ui/SecondToMins.h"

namespace catalogue {
namespace {

TEST(SecondToMins, MinutesAndSecondsWithLeadingZerosAndNoCapOnMinutes) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "00:00"}, {6, "00:06"}, {9, "00:09"}, {10, "00:10"}, {65, "01:05"}, {599, "09:59"},
        {600, "10:00"}, {3599, "59:59"}, {3600, "60:00"}, {7500, "125:00"}, {-5, "00:00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(ui::SecondToMins::Format(seconds), text) << seconds;
}

TEST(CardPicture, TheFilledPartIsTheMiddleOfThePictureAtTheElementsShape) {
    struct Case {
        engine::Vec2 Picture, Element;
        engine::Rect Uv;
    };
    const Case cases[] = {
        {{1280, 720}, {327, 184}, {0, 0, 1, 1}},              // the same shape, near enough
        {{640, 640}, {320, 160}, {0, 0.25f, 1, 0.5f}},        // square into wide: the middle rows
        {{1280, 720}, {100, 100}, {0.21875f, 0, 0.5625f, 1}},  // wide into square: the middle columns
        {{0, 0}, {100, 100}, {0, 0, 1, 1}},                   // nothing to fit
    };
    for (const Case& c : cases) {
        const engine::Rect uv = CardPicture::FillUv(c.Picture, c.Element);
        EXPECT_NEAR(uv.x, c.Uv.x, 0.01f);
        EXPECT_NEAR(uv.y, c.Uv.y, 0.01f);
        EXPECT_NEAR(uv.width, c.Uv.width, 0.01f);
        EXPECT_NEAR(uv.height, c.Uv.height, 0.01f);
    }
}

TEST(ScrollRectEx, TheAngleFromUpDecidesSidewaysOnlyStrictlyBetween45And135Degrees) {
    // Display pixels run downwards: (0, -1) is up.
    const std::pair<engine::Vec2, float> cases[] = {
        {{0, 0}, 0}, {{0, -10}, 0}, {{0, 10}, 180}, {{10, 0}, 90}, {{-10, 0}, 90}, {{10, -10}, 45}, {{10, 10}, 135},
    };
    for (const auto& [delta, angle] : cases) EXPECT_NEAR(ScrollRectEx::AngleFromUp(delta), angle, 0.01f);
}

}  // namespace
}  // namespace catalogue
