/*
 * Drives the display wrapper through a fake window whose size and resizable flag sit in plain
 * fields, so a call can be checked by what it wrote there. The wrapper reaches the fake through
 * four callbacks, and the tests read the result from the fields or through the wrapper's own Width
 * and Height.
 */
#include <gtest/gtest.h>

#include "platform/desktop/DesktopDisplay.h"

namespace {

struct FakeSurface {
    int width = 390;
    int height = 844;
    bool resizable = true;
    int resizes = 0;

    // The callbacks capture this, so the surface must stay in place and outlive the display built
    // from it; the tests declare it first.
    platform::DesktopDisplay::Surface Functions() {
        return {[this] { return width; }, [this] { return height; },
                [this](int w, int h) {
                    width = w;
                    height = h;
                    ++resizes;
                },
                [this](bool r) { resizable = r; }};
    }
};

TEST(DesktopDisplay, PortraitByDefaultAndRotationOnlyWhenAllowed) {
    FakeSurface surface;
    platform::DesktopDisplay display(surface.Functions());
    EXPECT_EQ(display.Orientation(), platform::ScreenOrientation::Portrait);
    EXPECT_TRUE(display.IsPortrait());
    EXPECT_FALSE(surface.resizable);

    EXPECT_FALSE(display.RotateByUser());
    EXPECT_EQ(surface.width, 390);

    display.SetOrientation(platform::ScreenOrientation::AutoRotation);
    EXPECT_TRUE(surface.resizable);
    EXPECT_TRUE(display.RotateByUser());
    EXPECT_EQ(display.Width(), 844);
    EXPECT_EQ(display.Height(), 390);
    EXPECT_FALSE(display.IsPortrait());

    // Back to portrait: a landscape display turns back, a portrait one is left alone.
    display.SetOrientation(platform::ScreenOrientation::Portrait);
    EXPECT_EQ(display.Width(), 390);
    EXPECT_EQ(display.Height(), 844);
    EXPECT_FALSE(surface.resizable);
    // The size alone would not reveal a repeated resize to the same values, so the counter is
    // compared.
    const int resizes = surface.resizes;
    display.SetOrientation(platform::ScreenOrientation::Portrait);
    EXPECT_EQ(surface.resizes, resizes);
}

TEST(DesktopDisplay, KeepAwakeFollowsRequests) {
    FakeSurface surface;
    platform::DesktopDisplay display(surface.Functions());
    EXPECT_FALSE(display.KeepAwake());
    display.SetKeepAwake(true);
    EXPECT_TRUE(display.KeepAwake());
    display.SetKeepAwake(false);
    EXPECT_FALSE(display.KeepAwake());
}

}  // namespace
