// Placement of the video picture for each scale mode and display window, and the display element
// in a live scene.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "platform/gst/player/GstVideoPlayer.h"
#include "platform/gst/player/TestMedia.h"
#include "platform/VideoDisplay.h"

namespace {

using platform::VideoDisplay;
using platform::VideoScaleMode;

void ExpectRect(engine::Rect actual, engine::Rect expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
    EXPECT_NEAR(actual.width, expected.width, 1e-3) << what;
    EXPECT_NEAR(actual.height, expected.height, 1e-3) << what;
}

TEST(VideoDisplayPlace, ModesAndWindows) {
    const engine::Vec2 container{375, 406.25f};
    const engine::Vec2 video{1920, 1080};
    // Fit: the whole picture, letterboxed to the container's width.
    auto fit = VideoDisplay::Place(VideoScaleMode::ScaleToFit, {0, 0, 1, 1}, container, video);
    ExpectRect(fit.Uv, {0, 0, 1, 1}, "fit uv");
    EXPECT_NEAR(fit.Size.x, 375, 1e-3);
    EXPECT_NEAR(fit.Size.y, 375 * 1080.0 / 1920, 1e-3);

    // Crop: the picture covers the container; the centred crop is shown.
    const float visible = 375.0f / (1920.0f * 406.25f / 1080.0f);
    auto crop = VideoDisplay::Place(VideoScaleMode::ScaleAndCrop, {0, 0, 1, 1}, container, video);
    ExpectRect(crop.Uv, {(1 - visible) / 2, 0, visible, 1}, "crop uv");
    EXPECT_EQ(crop.Size, container);

    // A window of width 1 moved to the overflow a reaches exactly the picture's edges.
    const float a = (1920.0f * 406.25f / 1080.0f - 375) * 0.5f / 375;
    EXPECT_NEAR(a, 0.463, 1e-3);
    auto right = VideoDisplay::Place(VideoScaleMode::ScaleAndCrop, {a, 0, 1, 1}, container, video);
    EXPECT_NEAR(right.Uv.x + right.Uv.width, 1.0, 1e-4);
    auto left = VideoDisplay::Place(VideoScaleMode::ScaleAndCrop, {-a, 0, 1, 1}, container, video);
    EXPECT_NEAR(left.Uv.x, 0.0, 1e-4);

    // A centred zoom window of half the size shows the middle half of the crop.
    auto zoom = VideoDisplay::Place(VideoScaleMode::ScaleAndCrop, {0.25f, 0.25f, 0.5f, 0.5f}, container, video);
    ExpectRect(zoom.Uv, {0.5f - visible / 4, 0.25f, visible / 2, 0.5f}, "zoom uv");

    // Stretch shows the window of the whole picture over the whole container.
    auto stretch = VideoDisplay::Place(VideoScaleMode::StretchToFill, {0.1f, 0.2f, 0.5f, 0.5f}, container, video);
    ExpectRect(stretch.Uv, {0.1f, 0.2f, 0.5f, 0.5f}, "stretch uv");

    // No picture yet: the window as given, the container's size.
    auto none = VideoDisplay::Place(VideoScaleMode::ScaleToFit, {0, 0, 1, 1}, container, {0, 0});
    EXPECT_EQ(none.Size, container);
}

TEST(VideoDisplayElement, ShowsTheSourceOnlyOnceItHasAPicture) {
    engine::TestApp t;
    auto texture = std::make_shared<engine::Texture>();
    VideoDisplay* display = nullptr;
    t.Scenes().Register("Video", [&](engine::Scene& scene) {
        engine::Node& canvas = scene.CreateRoot("Canvas");
        canvas.AddComponent<engine::Canvas>();
        engine::Node& container = canvas.AddChild("VideoImageContainer");
        container.SetSize({200, 200});
        engine::Node& node = container.AddChild("Display");
        node.StretchToParent();
        display = &node.AddComponent<VideoDisplay>();
        display->SetScaleMode(VideoScaleMode::ScaleToFit);
        display->SetSource(texture);
    });
    t.LoadScene("Video");
    ASSERT_NE(display, nullptr);
    engine::Image* picture = display->Picture();
    ASSERT_NE(picture, nullptr) << "the display makes its picture element";
    EXPECT_FALSE(picture->Enabled()) << "no picture yet: nothing is drawn";

    texture->Resize(400, 100);
    t.Frame();
    EXPECT_TRUE(picture->Enabled());
    EXPECT_EQ(picture->GetTexture(), texture);
    EXPECT_NEAR(picture->GetNode().Size().x, 200, 1e-3);
    EXPECT_NEAR(picture->GetNode().Size().y, 50, 1e-3);

    display->SetScaleMode(VideoScaleMode::ScaleAndCrop);
    display->Redraw();
    EXPECT_NEAR(picture->UvRect().width, 0.25, 1e-4) << "redraw applies the new mode at once";
    EXPECT_NEAR(picture->GetNode().Size().y, 200, 1e-3);
}

TEST(VideoDisplayElement, ShowsThePlayersPictureCroppedToItsArea) {
    testing_media::TestMedia media;
    const std::string video = media.Video("wide.mp4", 1, 320, 180);
    ASSERT_FALSE(video.empty());
    platform::GstVideoPlayer player(platform::GstVideoPlayer::Options{platform::GstVideoPlayer::AudioOutput::Silent, "", "display"});
    engine::TestApp t;
    VideoDisplay* display = nullptr;
    t.Scenes().Register("Video", [&](engine::Scene& scene) {
        engine::Node& canvas = scene.CreateRoot("Canvas");
        canvas.AddComponent<engine::Canvas>();
        engine::Node& container = canvas.AddChild("VideoImageContainer");
        container.SetSize({100, 100});
        engine::Node& node = container.AddChild("VideoImage");
        node.StretchToParent();
        display = &node.AddComponent<VideoDisplay>();
    });
    t.LoadScene("Video");
    display->SetSource(player.Texture());
    ASSERT_TRUE(player.Open(video));
    // The frame loop drives the player; real time passes for the decoder.
    ASSERT_TRUE(t.RunUntil([&] {
        player.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return player.IsPrepared();
    }));
    t.Frame();
    engine::Image* picture = display->Picture();
    ASSERT_TRUE(picture->Enabled());
    EXPECT_EQ(picture->GetTexture()->Width(), 320);
    // A 16:9 picture in a square area: the middle 9/16 of its width is shown.
    EXPECT_NEAR(picture->UvRect().width, 180.0 / 320.0, 1e-3);
    EXPECT_NEAR(picture->UvRect().x, (1 - 180.0 / 320.0) / 2, 1e-3);
    EXPECT_EQ(picture->GetNode().Size(), (engine::Vec2{100, 100}));
}

}  // namespace
