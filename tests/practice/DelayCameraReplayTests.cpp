// Replay on the practice screen "DelayCamera", headless on a manual clock with the synthetic camera
// and the real H.264 delay coder: the replay control's button, pause, the timeline, back to the
// live delay without a countdown, and the orders that end a replay (a new delay, the remote
// picture, leaving the screen while a clip is written).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/Slider.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/camera/TimePattern.h"
#include "platform/gst/GstDelayCodec.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "practice/replay/ReplayControl.h"

namespace practice {
namespace {

namespace fs = std::filesystem;

const std::string Slot = "Canvas/Main/CameraContainer/DelaySlot/";
const std::string ReplayBtn = Slot + "ReplayBar/ReplayBtn";
const std::string Panel = "Canvas/ReplayPanel";

class DelayCameraReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        _folder = fs::temp_directory_path() / ("stepback-screen-replay-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(_folder);
        _camera = std::make_unique<platform::SyntheticCamera>(
            std::vector<platform::CameraDevice>{{platform::SyntheticCamera::DefaultName, true, platform::SyntheticCamera::DefaultResolutions()}});
        _services.Camera = _camera.get();
        _services.Codec = &_codec;
        _services.WaitForDelayCoding = true;
        _services.DelayReplaySeconds = 20;
        _services.RecordingsFolder = _folder.string();
        _app = std::make_unique<engine::TestApp>(1080, 2340);
        RegisterScenes(_app->Scenes(), _services);
        _app->LoadScene(DelayCameraSceneName);
        _controller = &_app->Find("Canvas")->Get<DelayCameraController>();
        _app->Frame();
        ASSERT_TRUE(_app->RunUntil([&] { return _controller->CameraInit(); }, 2));
        _controller->LayoutChanged(static_cast<int>(Layout::Normal));
        _controller->ShowDelayCamera();
    }
    void TearDown() override {
        _app.reset();
        fs::remove_all(_folder);
    }

    // The embedded capture time of the delayed slot's picture, in seconds.
    std::optional<double> DelayedTime() const {
        const auto& texture = *_controller->DelayTexture();
        const auto ms = platform::TimePattern::Read(texture.Pixels(), texture.Width(), texture.Height());
        return ms ? std::optional<double>(*ms / 1000.0) : std::nullopt;
    }
    bool Active(const std::string& path) const {
        auto* node = _app->Find(path);
        return node && node->ActiveInHierarchy();
    }
    std::string MessageText() const { return _app->Find(Slot + "ReplayBar/ReplayMessage")->Get<engine::Text>().Content(); }
    ReplayControl& Replay() const { return _controller->Replay(); }

    fs::path _folder;
    platform::GstDelayCodec _codec{"superfast", platform::GstDelayCodec::PresetChoice::Pinned};
    std::unique_ptr<platform::SyntheticCamera> _camera;
    PracticeServices _services;
    std::unique_ptr<engine::TestApp> _app;
    DelayCameraController* _controller = nullptr;
};

// The button shows once the delayed picture does; pausing freezes the slot while the live picture
// and the buffer go on; the timeline shows the picture at its position; back to live shows the
// picture of the chosen delay at once, with no countdown.
TEST_F(DelayCameraReplayTest, PauseScrubAndBackToLiveOnTheScreen) {
    _app->RunFor(3);
    EXPECT_FALSE(Active(ReplayBtn)) << "no replay during the delay's countdown";
    Replay().Pause();
    EXPECT_FALSE(Replay().Replaying());
    EXPECT_EQ(MessageText(), "还没有可回看的画面");
    ASSERT_TRUE(_app->RunUntil([&] { return _controller->startDisplayDelayImage; }, 9));
    _app->RunFor(4);
    ASSERT_TRUE(Active(ReplayBtn));
    EXPECT_FALSE(Active(Panel));
    _app->Tap(ReplayBtn);
    ASSERT_TRUE(Replay().Replaying());
    EXPECT_TRUE(Active(Panel));
    EXPECT_EQ(_app->Find(Panel + "/ActionRow/LiveBtn/Label")->Get<engine::Text>().Content(), "回到实时");
    EXPECT_EQ(_app->Find(Panel + "/ActionRow/SaveClipBtn/Label")->Get<engine::Text>().Content(), "保存片段");
    EXPECT_EQ(_app->Find(Panel + "/PlayRow/SlowText")->Get<engine::Text>().Content(), "慢放");
    _app->Frames(3);
    const auto frozen = DelayedTime();
    ASSERT_TRUE(frozen);
    const auto shownBefore = _controller->FrameQueue().Shown()->CaptureTime;
    _app->RunFor(1);
    EXPECT_EQ(DelayedTime(), frozen) << "the paused slot keeps its picture";
    EXPECT_GT(_controller->FrameQueue().Shown()->CaptureTime, shownBefore + 0.9) << "the buffer runs on";

    auto& timeline = _app->Find(Panel + "/TimelineRow/ReplayTimeline")->Get<engine::Slider>();
    for (float value : {0.1f, 0.8f, 0.0f, 0.5f}) {
        SCOPED_TRACE(value);
        timeline.SetValue(value);
        _app->Frames(3);
        const double position = Replay().Playback().Position();
        const auto span = *Replay().Playback().Span();
        EXPECT_NEAR(position, span.Oldest + value * (span.Newest - span.Oldest), 0.1);
        ASSERT_TRUE(DelayedTime());
        EXPECT_NEAR(*DelayedTime(), std::floor(position * 30 + 1e-6) / 30, 0.0015);
    }
    _app->Tap(Panel + "/ActionRow/LiveBtn");
    EXPECT_FALSE(Replay().Replaying());
    EXPECT_FALSE(Active(Panel));
    _app->Frames(2);
    EXPECT_FALSE(Active(Slot + "DelaySecondText")) << "no new countdown";
    ASSERT_TRUE(DelayedTime());
    EXPECT_NEAR(_app->Time().RealTime() - *DelayedTime(), 10, 1.0 / 30 + 0.05);
}

// A new delay during a replay ends it (the buffer starts afresh); with the remote picture in the
// slot the control says replay does not cover it.
TEST_F(DelayCameraReplayTest, ANewDelayEndsTheReplayAndTheRemotePictureHasNone) {
    ASSERT_TRUE(_app->RunUntil([&] { return _controller->startDisplayDelayImage; }, 12));
    _app->RunFor(2);
    _app->Tap(ReplayBtn);
    ASSERT_TRUE(Replay().Replaying());
    _controller->IncreaseDelay();
    _app->Frames(2);
    EXPECT_FALSE(Replay().Replaying());
    EXPECT_FALSE(Active(Panel));
    EXPECT_EQ(MessageText(), "回看已结束");

    _controller->ThridVideoType = practice::ThridVideoType::RTC;
    _app->Frames(2);
    ASSERT_TRUE(Active(ReplayBtn));
    _app->Tap(ReplayBtn);
    EXPECT_FALSE(Replay().Replaying());
    EXPECT_EQ(MessageText(), "远程画面暂不支持回看");
}

// Two clips saved quickly, back to live while they are written, and the screen left at once:
// both clips are complete in the recordings folder, with nothing half written left behind.
TEST_F(DelayCameraReplayTest, ClipsSavedQuicklyAreCompleteWhenTheScreenIsLeftAtOnce) {
    ASSERT_TRUE(_app->RunUntil([&] { return _controller->startDisplayDelayImage; }, 12));
    _app->RunFor(2);
    _app->Tap(ReplayBtn);
    ASSERT_TRUE(Replay().Replaying());
    for (int i = 0; i < 2; ++i) {
        _app->Tap(Panel + "/ActionRow/SaveClipBtn");
        ASSERT_TRUE(Active(Panel + "/SaveChoices"));
        EXPECT_FALSE(_app->Find(Panel + "/SaveChoices/SaveMarked")->Get<engine::Button>().Interactable()) << "nothing marked";
        _app->Tap(Panel + "/SaveChoices/Save10");
    }
    EXPECT_EQ(Replay().SavesRunning(), 2u);
    _app->Tap(Panel + "/ActionRow/LiveBtn");
    EXPECT_FALSE(Replay().Replaying());
    _app->UnloadScene(DelayCameraSceneName);
    _app->Frames(2);
    int clips = 0;
    for (const auto& entry : fs::directory_iterator(_folder)) {
        EXPECT_EQ(entry.path().extension(), ".mp4") << entry.path();
        EXPECT_GT(fs::file_size(entry.path()), 1000u);
        ++clips;
    }
    EXPECT_EQ(clips, 2);
}

}  // namespace
}  // namespace practice
