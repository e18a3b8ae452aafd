// The whole road from the detail page into practice, with the real practice screen, the real
// GStreamer player and the synthetic camera, over the service's seed catalogue and its sample
// clips: "开始训练" signed out opens the sign-in screen, the sign-in brings the user back to the
// page, the next tap opens the practice screen, whose player gets the service's address of this
// video (which the service serves in byte ranges) and shows its pictures; back from practice the
// detail page is there again with its video, and back from there closes it.

#include <gst/gst.h>

#include "ClassDetailTestSupport.h"
#include "account/Login.h"
#include "classdetail/ClassDetailController.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/gst/player/GstVideoPlayer.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"

namespace classdetail::testing {
namespace {

class PracticeFlow : public ClassDetailTest {
protected:
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        StartService(true);
    }

    void RegisterMore(engine::TestApp& app) override {
        _practice.Camera = &_camera;
        const std::string ca = _service->CaCertificateFile();
        _practice.MakePlayer = [ca] {
            platform::GstVideoPlayer::Options options;
            options.Audio = platform::GstVideoPlayer::AudioOutput::Silent;
            options.CaFile = ca;
            return std::make_unique<platform::GstVideoPlayer>(options);
        };
        practice::RegisterScenes(app.Scenes(), _practice);
    }

    // Steps frames with short real pauses, for the player's own threads.
    bool RunReal(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            Frames(1);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return done();
    }

    platform::SyntheticCamera _camera;
    practice::PracticeServices _practice;
};

TEST_F(PracticeFlow, StartSignedOutSignsInThenPracticesWithTheServicesVideoAndComesBack) {
    const service::Video video = CatalogueVideo("hiit-01");
    ASSERT_TRUE(video.Url);
    EXPECT_EQ(video.Url->rfind(Origin() + "/", 0), 0u) << *video.Url;
    OpenDetail(video);
    Click("ClassDetails", "Canvas/Page/Foot/StartWorkout");
    Frames(2);
    ASSERT_TRUE(IsLoaded("Login"));
    EXPECT_FALSE(IsLoaded("DelayCamera"));
    SceneOf("Login")->FindRoot("Login")->Get<account::Login>().ReceiveMessage(
        R"({"Code":0,"Message":")" + SignInCode("flow-athlete") + R"(","Type":"Login"})");
    ASSERT_TRUE(FramesUntil([&] { return !IsLoaded("Login"); }));
    ASSERT_TRUE(service::Store::GetUser());
    // A new account is greeted; its greeting is closed as the user would.
    if (IsLoaded("NewUserAlert")) {
        _app->UnloadScene("NewUserAlert");
        Frames(2);
    }
    ASSERT_TRUE(IsLoaded("ClassDetails"));
    EXPECT_FALSE(IsLoaded("DelayCamera"));

    Click("ClassDetails", "Canvas/Page/Foot/StartWorkout");
    Frames(2);
    ASSERT_TRUE(IsLoaded("DelayCamera"));
    EXPECT_EQ(_app->GetApp().Orientation(), engine::OrientationPolicy::AutoRotation);
    auto& practice = SceneOf("DelayCamera")->FindRoot("Canvas")->Get<practice::DelayCameraController>();
    ASSERT_TRUE(RunReal([&] { return practice.ReferencePlayer() != nullptr; }, 10));
    platform::VideoPlayer& player = *practice.ReferencePlayer();
    // The clip plays from the service once the ready countdown is over, and pictures come.
    ASSERT_TRUE(RunReal([&] { return player.IsPlaying() && player.Texture() && player.Texture()->Width() > 0; }, 40));
    EXPECT_GT(player.Duration(), 1.0);
    EXPECT_EQ(service::Store::SelecetedVideo->Url, video.Url);

    // The service serves the clip in byte ranges, which the player's seeking relies on.
    const std::string path = video.Url->substr(Origin().size());
    auto request = _http->Send(platform::HttpMethod::Get, Origin() + path, {{"Range", "bytes=100-199"}}, {});
    ASSERT_TRUE(FramesUntil([&] { return request->IsDone(); }));
    EXPECT_EQ(request->Response().Status, 206);
    EXPECT_EQ(request->Response().Body.size(), 100u);

    practice.Back();
    ASSERT_TRUE(FramesUntil([&] { return !IsLoaded("DelayCamera"); }));
    Frames(2);
    ASSERT_TRUE(IsLoaded("ClassDetails"));
    auto& detail = SceneOf("ClassDetails")->FindRoot("Canvas")->Get<ClassDetailController>();
    EXPECT_EQ(detail.ShownVideo()->Id, video.Id);
    EXPECT_EQ(_app->GetApp().Orientation(), engine::OrientationPolicy::Portrait);
    // The practice screen let go of the selection; a second start selects this video again.
    EXPECT_EQ(service::Store::SelecetedVideo, nullptr);
    Click("ClassDetails", "Canvas/Page/Foot/StartWorkout");
    Frames(2);
    ASSERT_TRUE(IsLoaded("DelayCamera"));
    EXPECT_EQ(service::Store::SelecetedVideo->Id, video.Id);
    auto& again = SceneOf("DelayCamera")->FindRoot("Canvas")->Get<practice::DelayCameraController>();
    ASSERT_TRUE(RunReal([&] { return again.ReferencePlayer() && again.ReferencePlayer()->IsPlaying(); }, 40));
    again.Back();
    ASSERT_TRUE(FramesUntil([&] { return !IsLoaded("DelayCamera"); }));

    Click("ClassDetails", "Canvas/Page/Top/Back");
    Frames(2);
    EXPECT_FALSE(IsLoaded("ClassDetails"));
    EXPECT_EQ(service::Store::RedirectFrom, service::RedirectFrom::Unknown);
}

}  // namespace
}  // namespace classdetail::testing
