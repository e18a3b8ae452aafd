#pragma once
// The world the video picker and the link-import page are tested in: the shared screen fixture
// with the sign-in screen and these two, the real cover maker, a clipboard of the test's own, a
// gallery pick that answers what the test says, and clips made with videotestsrc.

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <optional>
#include <string>

#include "account/AccountScenes.h"
#include "library/LibraryScenes.h"
#include "platform/desktop/SdlClipboard.h"
#include "platform/gst/cover/GstVideoCoverMaker.h"
#include "support/GstPipeline.h"
#include "support/ScreenServiceTest.h"

namespace library::testing {

using test::support::TempFolder;

class LibraryTest : public test::support::ScreenServiceTest {
protected:
    // Whether the service makes its sample clips and pictures (seconds more; for the link import
    // of a sample clip only).
    static void StartService(bool media) {
        gst_init(nullptr, nullptr);
        ScreenServiceTest::StartService(media);
    }
    static void SetUpTestSuite() { StartService(false); }

    void RegisterScenes(engine::TestApp& app) override {
        account::RegisterScenes(app.Scenes());
        library::RegisterScenes(app.Scenes());
    }
    void ConfigureSettings(service::Settings& settings) override {
        if (!_parserUrl.empty()) {
            ASSERT_TRUE(settings.Set("link_parser_url", _parserUrl).Ok());
        }
    }
    void AddServices(service::AppServices& services) override {
        services.Clipboard = &_clipboard;
        services.CoverMaker = &_coverMaker;
        services.PickFromGallery = [this](const std::string& title, const std::string& mime, service::AppServices::PickDone done) {
            ++_picks;
            EXPECT_EQ(title, "Select a video");
            EXPECT_EQ(mime, "video/*");
            done(_nextPick);
        };
    }

    // A clip made with videotestsrc in the test's folder.
    std::string MakeClip(const std::string& name, int width, int height, int frames = 60) {
        const std::string path = _dir / name;
        std::string error;
        EXPECT_TRUE(test::support::RunGstPipeline(
            "videotestsrc num-buffers=" + std::to_string(frames) + " ! video/x-raw,width=" + std::to_string(width) + ",height=" +
                std::to_string(height) + ",framerate=30/1 ! videoconvert ! x264enc speed-preset=ultrafast ! mp4mux ! filesink location=" + path,
            &error))
            << error;
        return path;
    }

    // Set before SetUp (by a test suite's own SetUp) to send the link parser's requests elsewhere.
    std::string _parserUrl;
    platform::MemoryClipboard _clipboard;
    platform::GstVideoCoverMaker _coverMaker;
    std::optional<std::string> _nextPick;
    int _picks = 0;
};

}  // namespace library::testing
