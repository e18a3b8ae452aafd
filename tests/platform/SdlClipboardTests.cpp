/*
 * Exercises the SDL clipboard with and without a video subsystem, and the in-memory one. The first
 * test needs SDL video not to be running, and the second shuts it down again, so the two can run
 * in either order.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/desktop/SdlClipboard.h"

namespace {

TEST(SdlClipboard, WithoutADisplayItHoldsNothingAndDoesNotFail) {
    // With video running the text could be kept, so the test stops here in that case.
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    platform::SdlClipboard clipboard;
    clipboard.SetText("lost");
    EXPECT_EQ(clipboard.GetText(), "");
}

TEST(SdlClipboard, RoundTripsUnicodeTextThroughSdl) {
    // SDL's offscreen video driver keeps the clipboard inside SDL, so this runs without X.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    platform::SdlClipboard clipboard;
    EXPECT_EQ(clipboard.GetText(), "");
    clipboard.SetText("https://v.douyin.com/abc 复制此链接");
    EXPECT_EQ(clipboard.GetText(), "https://v.douyin.com/abc 复制此链接");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(MemoryClipboard, KeepsTheLastText) {
    platform::MemoryClipboard clipboard;
    EXPECT_EQ(clipboard.GetText(), "");
    clipboard.SetText("一");
    clipboard.SetText("二");
    EXPECT_EQ(clipboard.GetText(), "二");
}

}  // namespace
