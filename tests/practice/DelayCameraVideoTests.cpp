// The practice screen's reference video with the real GStreamer player on small videos made at
// test time: the timeline and its time text, the clip loop, drag-to-seek, fill/fit with the pan
// and zoom of the cropped picture, the control bars, the previous/next toasts, the play orders and
// the settings panel's option lists. The app runs on a manual clock while the player plays in real
// time, so waits for the player step frames until it reports what is awaited.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <thread>

#include "engine/Image.h"
#include "engine/HVLayoutGroup.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/Slider.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/gst/GstDelayCodec.h"
#include "platform/gst/player/GstVideoPlayer.h"
#include "platform/VideoDisplay.h"
#include "practice/DelayCameraAudioController.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "practice/ImageRender.h"
#include "practice/LevelMeter.h"
#include "practice/UVRectHelper.h"
#include "practice/options/OptionProvider.h"
#include "practice/replay/ReplayControl.h"
#include "ui/OptionRowColors.h"
#include "service/Store.h"
#include "shell/ToastOverlay.h"
#include "support/GstPipeline.h"

namespace practice {
namespace {

using engine::Vec2;

// A video-only MP4 of `seconds` at 10 frames per second, 160x120.
bool MakeVideo(const std::string& path, int seconds) {
    const std::string description = "videotestsrc num-buffers=" + std::to_string(seconds * 10) +
                                    " pattern=ball ! video/x-raw,width=160,height=120,framerate=10/1 ! videoconvert ! "
                                    "x264enc speed-preset=ultrafast key-int-max=10 ! h264parse ! mp4mux ! filesink location=\"" +
                                    path + "\"";
    return test::support::RunGstPipeline(description);
}

// A mono WAV of `seconds` of short beeps: 100 ms of a 440 Hz tone every 250 ms.
bool MakeBeeps(const std::string& path, int seconds) {
    const std::string description = "audiotestsrc wave=ticks tick-interval=250000000 sine-periods-per-tick=44 num-buffers=" +
                                    std::to_string(seconds * 44100 / 1024) +
                                    " samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink location=\"" +
                                    path + "\"";
    return test::support::RunGstPipeline(description);
}

class ReferenceVideoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        std::random_device random;
        _folder = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            ("stepback-practice-video-" + std::to_string(random())));
        std::filesystem::create_directories(*_folder);
        ASSERT_TRUE(MakeVideo(LongVideo(), 75));
        ASSERT_TRUE(MakeVideo(ShortVideo(), 2));
        ASSERT_TRUE(MakeBeeps(Beeps(), 8));
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(*_folder, ignored);
        delete _folder;
        _folder = nullptr;
    }
    static std::string LongVideo() { return (*_folder / "long.mp4").string(); }
    static std::string ShortVideo() { return (*_folder / "short.mp4").string(); }
    static std::string Beeps() { return (*_folder / "beeps.wav").string(); }

    void SetUp() override {
        const std::string data = (*_folder / ("data-" + std::to_string(_runs++))).string();
        auto settings = service::Settings::Load(service::SettingsSources{{}, {{"data_dir", data}}, {{"HOME", data}}});
        ASSERT_TRUE(settings.Ok()) << settings.Error();
        service::Store::Configure(std::move(settings).Value());
        _services.Camera = &_camera;
        _services.MakePlayer = [] {
            platform::GstVideoPlayer::Options options;
            options.Audio = platform::GstVideoPlayer::AudioOutput::Silent;
            return std::make_unique<platform::GstVideoPlayer>(options);
        };
    }
    void TearDown() override { _app.reset(); }

    // Opens the screen on `video` and waits until the ready countdown has ended and the video
    // plays.
    void Open(const std::string& video) {
        auto selected = std::make_shared<service::Video>();
        selected->Url = video;
        service::Store::SelecetedVideo = selected;
        _app = std::make_unique<engine::TestApp>(375, 812);
        RegisterScenes(_app->Scenes(), _services);
        _app->LoadScene(DelayCameraSceneName);
        _controller = &_app->Find("Canvas")->Get<DelayCameraController>();
        ASSERT_TRUE(RunReal([&] { return _controller->isCountDownFinished && Player().IsPlaying(); }, 20));
    }
    platform::VideoPlayer& Player() { return *_controller->ReferencePlayer(); }
    // Steps frames, with short real pauses for the player's threads, until `done` holds.
    bool RunReal(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            _app->Frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return done();
    }
    bool SeekAndWait(double seconds) {
        Player().Seek(seconds);
        return RunReal([&] { return std::abs(Player().CurrentTime() - seconds) < 0.05; }, 5);
    }
    engine::Node* Node(std::string_view path) {
        auto* node = _app->Find(std::string("Canvas/") + std::string(path));
        EXPECT_NE(node, nullptr) << path;
        return node;
    }
    float SliderValue(std::string_view name) {
        return Node(std::string("BottomMenuPanel/Timeline/Sliders/") + std::string(name))->Get<engine::Slider>().Value();
    }
    std::string TimeText() { return Node("BottomMenuPanel/Timeline/_textTimeDuration")->Get<engine::Text>().Content(); }
    void ShowBars() {
        for (const char* bar : {"TopMenuPanel", "CameraMenuPanel", "BottomMenuPanel"}) Node(bar)->SetActive(true);
        _app->Frame();
    }
    bool Shown(std::string_view path) { return Node(path)->ActiveInHierarchy(); }
    platform::VideoDisplay& Display() { return *_controller->VideoDisplay(); }
    // A point on the timeline at `fraction` of its width, in display pixels.
    Vec2 TimelineAt(float fraction) {
        engine::Node* slider = Node("BottomMenuPanel/Timeline/Sliders/TimeSlider");
        const Vec2 center = engine::TestApp::CenterOf(*slider);
        return {center.x + (fraction - 0.5f) * slider->RectSize().x, center.y};
    }

    inline static std::filesystem::path* _folder = nullptr;
    inline static int _runs = 0;
    platform::SyntheticCamera _camera;
    PracticeServices _services;
    std::unique_ptr<engine::TestApp> _app;
    DelayCameraController* _controller = nullptr;
};

// Replay with the reference following: pausing the delayed picture pauses the video, dragging the
// replay three seconds back rewinds the video by as much, and back to live returns the video to
// where it was and plays it on.
TEST_F(ReferenceVideoTest, TheReferenceVideoFollowsTheReplay) {
    platform::GstDelayCodec codec{"superfast", platform::GstDelayCodec::PresetChoice::Pinned};
    _services.Codec = &codec;
    _services.WaitForDelayCoding = true;
    Open(LongVideo());
    _controller->LayoutChanged(static_cast<int>(Layout::Normal));
    _controller->ShowDelayCamera();
    ASSERT_TRUE(RunReal([&] { return _controller->startDisplayDelayImage; }, 40));
    // Four more seconds kept before the delayed picture, to go back into.
    const double shown = _app->Time().RealTime();
    ASSERT_TRUE(RunReal([&] { return Player().IsPlaying() && _app->Time().RealTime() > shown + 4; }, 20));
    ReplayControl& replay = _controller->Replay();
    const double videoAtPause = Player().CurrentTime();
    replay.Pause();
    ASSERT_TRUE(replay.Replaying());
    ASSERT_TRUE(RunReal([&] { return !Player().IsPlaying(); }, 3));
    EXPECT_NEAR(Player().CurrentTime(), videoAtPause, 0.25);

    const double position = replay.Playback().Position();
    const auto span = *replay.Playback().Span();
    auto& timeline = Node("ReplayPanel/TimelineRow/ReplayTimeline")->Get<engine::Slider>();
    timeline.SetValue(static_cast<float>((position - 3 - span.Oldest) / (span.Newest - span.Oldest)));
    const double moved = replay.Playback().Position() - position;
    EXPECT_NEAR(moved, -3, 0.1);
    EXPECT_TRUE(RunReal([&] { return std::abs(Player().CurrentTime() - (videoAtPause + moved)) < 0.15; }, 5))
        << Player().CurrentTime() << " against " << videoAtPause + moved;
    EXPECT_FALSE(Player().IsPlaying());

    replay.BackToLive();
    EXPECT_TRUE(RunReal([&] { return Player().IsPlaying() && std::abs(Player().CurrentTime() - videoAtPause) < 0.6; }, 5))
        << Player().CurrentTime() << " against " << videoAtPause;
}

TEST(ReferenceVideoTimeText, MinutesAndSecondsThenHours) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"}, {62.4, "01:02"}, {75, "01:15"}, {125.9, "02:05"}, {3599.5, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"},
                 {7200, "2:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(DelayCameraController::TimeText(c.seconds), c.text) << c.seconds;
}

TEST_F(ReferenceVideoTest, TimelineTextSliderAndTheClipLoop) {
    Open(LongVideo());
    EXPECT_FALSE(Shown("Main/VideoImageContainer/Loading"));
    EXPECT_TRUE(Shown("BottomMenuPanel/Controls/PlayOrPauseBtn/PauseSprite"));
    EXPECT_TRUE(Player().IsLooping());  // the stored play order is Loop
    _controller->PlayOrPause();
    EXPECT_FALSE(Player().IsPlaying());
    EXPECT_TRUE(Shown("BottomMenuPanel/Controls/PlayOrPauseBtn/PlaySprite"));

    ASSERT_TRUE(SeekAndWait(62.4));
    _app->Frame();
    EXPECT_EQ(TimeText(), "01:02 / 01:15");
    EXPECT_NEAR(SliderValue("TimeSlider"), 0.832, 1e-3);

    // On at 3 s: A at 0 (from -2 s), B at 8 s.
    ASSERT_TRUE(SeekAndWait(3));
    EXPECT_FALSE(Shown("BottomMenuPanel/Timeline/Sliders/StartSlider"));
    _controller->SwithClipLoop();
    EXPECT_TRUE(_controller->IsClipLoopOn());
    EXPECT_TRUE(Shown("BottomMenuPanel/Timeline/Sliders/StartSlider"));
    EXPECT_TRUE(Shown("BottomMenuPanel/Timeline/Sliders/EndSlider"));
    EXPECT_FLOAT_EQ(SliderValue("StartSlider"), 0);
    EXPECT_NEAR(SliderValue("EndSlider"), 8.0 / 75, 1e-6);
    // Playback that passes B jumps back to A.
    ASSERT_TRUE(SeekAndWait(7.5));
    _controller->PlayOrPause();
    double latest = 0;
    EXPECT_TRUE(RunReal(
        [&] {
            const double now = Player().CurrentTime();
            const bool jumped = latest > 7.4 && now < 1;
            latest = std::max(latest, now);
            return jumped;
        },
        6));
    EXPECT_LT(latest, 8.5);

    // B below A: every frame past B goes to A.
    _controller->PlayOrPause();
    Node("BottomMenuPanel/Timeline/Sliders/StartSlider")->Get<engine::Slider>().SetValue(0.2f);
    Node("BottomMenuPanel/Timeline/Sliders/EndSlider")->Get<engine::Slider>().SetValue(0.1f);
    Player().Seek(30);
    EXPECT_TRUE(RunReal([&] { return std::abs(Player().CurrentTime() - 15) < 0.05; }, 5));

    // Off: the sliders go and playback is left where it is.
    _controller->SwithClipLoop();
    EXPECT_FALSE(Shown("BottomMenuPanel/Timeline/Sliders/StartSlider"));
    ASSERT_TRUE(SeekAndWait(30));
    _app->Frames(5);
    EXPECT_NEAR(Player().CurrentTime(), 30, 0.05);
}

TEST_F(ReferenceVideoTest, DraggingTheTimelineWhilePausedAndWhilePlaying) {
    Open(LongVideo());
    _controller->PlayOrPause();
    ShowBars();
    _app->Press(TimelineAt(0.25f));
    _app->Move(TimelineAt(0.4f));
    _app->Move(TimelineAt(0.5f));
    _app->Release(TimelineAt(0.5f));
    EXPECT_TRUE(RunReal([&] { return std::abs(Player().CurrentTime() - 37.5) < 1; }, 5)) << Player().CurrentTime();
    EXPECT_FALSE(Player().IsPlaying());

    _controller->PlayOrPause();
    ShowBars();
    ASSERT_TRUE(Player().IsPlaying());
    _app->Press(TimelineAt(0.2f));
    EXPECT_FALSE(Player().IsPlaying());  // paused while the finger is on the timeline
    _app->Move(TimelineAt(0.3f));
    _app->Move(TimelineAt(0.4f));
    EXPECT_FALSE(Player().IsPlaying());
    _app->Release(TimelineAt(0.4f));
    EXPECT_TRUE(Player().IsPlaying());
    EXPECT_TRUE(RunReal([&] { return std::abs(Player().CurrentTime() - 30) < 1.5; }, 5)) << Player().CurrentTime();
}

TEST_F(ReferenceVideoTest, FitBlocksPanAndZoomFillPansWithinTheOverflowAndZoomsWithinLimits) {
    Open(LongVideo());
    ShowBars();
    // The mute button flips the player's sound and its own image.
    EXPECT_TRUE(Shown("BottomMenuPanel/Controls/MuteBtn/MuteOnSprite"));
    _app->Tap("Canvas/BottomMenuPanel/Controls/MuteBtn");
    EXPECT_TRUE(Player().IsMuted());
    EXPECT_TRUE(Shown("BottomMenuPanel/Controls/MuteBtn/MuteOffSprite"));
    EXPECT_FALSE(Shown("BottomMenuPanel/Controls/MuteBtn/MuteOnSprite"));
    _app->Tap("Canvas/BottomMenuPanel/Controls/MuteBtn");
    EXPECT_FALSE(Player().IsMuted());
    EXPECT_TRUE(Shown("BottomMenuPanel/Controls/MuteBtn/MuteOnSprite"));

    EXPECT_TRUE(_controller->IsVideoCenterAndBig());
    EXPECT_TRUE(Shown("BottomMenuPanel/Controls/FullScreenBtn/ExitFullScreenSprite"));
    EXPECT_EQ(Display().ScaleMode(), platform::VideoScaleMode::ScaleAndCrop);

    // Fit: neither a pan nor a two-finger zoom moves the window.
    _app->Tap("Canvas/BottomMenuPanel/Controls/FullScreenBtn");
    EXPECT_EQ(Display().ScaleMode(), platform::VideoScaleMode::ScaleToFit);
    EXPECT_TRUE(Shown("BottomMenuPanel/Controls/FullScreenBtn/FullScreenSprite"));
    EXPECT_FALSE(Shown("BottomMenuPanel/Controls/FullScreenBtn/ExitFullScreenSprite"));
    const Vec2 center = engine::TestApp::CenterOf(*Node("Main/VideoImageContainer/VideoImage"));
    _app->Press(center);
    _app->Move(center + Vec2{80, 0});
    _app->Release(center + Vec2{80, 0});
    _app->Press(center - Vec2{40, 0}, 1);
    _app->Press(center + Vec2{40, 0}, 2);
    _app->Move(center - Vec2{90, 0}, 1);
    _app->Move(center + Vec2{90, 0}, 2);
    _app->Frames(10);
    _app->Release(center - Vec2{90, 0}, 1);
    _app->Release(center + Vec2{90, 0}, 2);
    EXPECT_EQ(Display().TextureRect(), (engine::Rect{0, 0, 1, 1}));

    // Fill: the window follows the finger within the picture's overflow.
    ShowBars();
    _app->Tap("Canvas/BottomMenuPanel/Controls/FullScreenBtn");
    EXPECT_EQ(Display().ScaleMode(), platform::VideoScaleMode::ScaleAndCrop);
    EXPECT_TRUE(Shown("BottomMenuPanel/Controls/FullScreenBtn/ExitFullScreenSprite"));
    const Vec2 container = Node("Main/VideoImageContainer")->RectSize();
    const auto ranges = UVRectHelper::SizeLimt(container, {160, 120}, {0, 0, 1, 1});
    ASSERT_GT(ranges[0].y, 0.05f);  // a 4:3 picture overflows a taller-than-wide area sideways
    _app->Press(center);
    _app->Move(center + Vec2{30, 0});
    EXPECT_NEAR(Display().TextureRect().x, -0.03f, 1e-4);  // moving right shows more of the left
    _app->Release(center + Vec2{30, 0});
    // Long strokes across the area stop at the picture's edges.
    const float left = center.x - container.x / 2 + 5, right = center.x + container.x / 2 - 5;
    for (int stroke = 0; stroke < 2; ++stroke) {
        _app->Press({left, center.y});
        for (float x = left + 30; x <= right; x += 30) _app->Move({x, center.y});
        _app->Release({right, center.y});
    }
    EXPECT_FLOAT_EQ(Display().TextureRect().x, ranges[0].x);
    for (int stroke = 0; stroke < 2; ++stroke) {
        _app->Press({right, center.y});
        for (float x = right - 30; x >= left; x -= 30) _app->Move({x, center.y});
        _app->Release({left, center.y});
    }
    EXPECT_FLOAT_EQ(Display().TextureRect().x, ranges[0].y);

    // Two fingers held a little wider than they began: the window shrinks every frame, down to
    // the zoom limit 0.25, and is centred again.
    _app->Press(center - Vec2{40, 0}, 1);
    _app->Press(center + Vec2{40, 0}, 2);
    _app->Move(center - Vec2{41, 0}, 1);
    _app->Move(center + Vec2{41, 0}, 2);
    _app->Frames(40);
    const engine::Rect zoomed = Display().TextureRect();
    EXPECT_GT(zoomed.width, 0.25f);
    EXPECT_LT(zoomed.width, 0.28f);
    EXPECT_FLOAT_EQ(zoomed.width, zoomed.height);
    EXPECT_FLOAT_EQ(zoomed.x, (1 - zoomed.width) / 2);
    _app->Release(center - Vec2{41, 0}, 1);
    _app->Release(center + Vec2{41, 0}, 2);
    // Held a little closer than they began: it grows back, up to just below 1.
    _app->Press(center - Vec2{80, 0}, 1);
    _app->Press(center + Vec2{80, 0}, 2);
    _app->Move(center - Vec2{78, 0}, 1);
    _app->Move(center + Vec2{78, 0}, 2);
    _app->Frames(40);
    EXPECT_GT(Display().TextureRect().width, 0.95f);
    EXPECT_LT(Display().TextureRect().width, 1.0f);
    _app->Release(center - Vec2{78, 0}, 1);
    _app->Release(center + Vec2{78, 0}, 2);
}

TEST_F(ReferenceVideoTest, TheDividerHandleFollowsTheFingerAndHidesAfterItsDrag) {
    Open(LongVideo());
    _app->RunFor(0.1);
    auto* camera = Node("Main/CameraContainer")->GetComponent<engine::LayoutElement>();
    auto* video = Node("Main/VideoImageContainer")->GetComponent<engine::LayoutElement>();
    const float cameraBefore = camera->PreferredHeight();
    const float total = cameraBefore + video->PreferredHeight();
    // Pulled up by 60 pixels (60 units on this 375-wide display): the camera area below grows.
    const Vec2 handle = engine::TestApp::CenterOf(*Node("Main/Divider/Draggable"));
    _app->Drag(handle, handle - Vec2{0, 60}, 6);
    EXPECT_NEAR(camera->PreferredHeight(), cameraBefore + 60, 3);
    EXPECT_NEAR(camera->PreferredHeight() + video->PreferredHeight(), total, 0.01);
    EXPECT_FALSE(Shown("Main/Divider/Draggable"));
    // The live picture is refitted to its taller slot.
    _app->Frames(2);
    auto* live = Node("Main/CameraContainer/LiveSlot/CameraImage");
    EXPECT_NEAR(std::max(live->Size().x, live->Size().y), std::max(live->Parent()->RectSize().x, live->Parent()->RectSize().y), 0.5);
}

TEST_F(ReferenceVideoTest, ControlBarsHideThreeSecondsAfterUseAndATapShowsThem) {
    Open(LongVideo());
    auto barsShown = [&] { return Shown("TopMenuPanel") && Shown("BottomMenuPanel") && Shown("Main/Divider/Draggable"); };
    // The video has just started: the bars leave the pictures free 3 s later, untouched.
    ASSERT_TRUE(barsShown());
    // (The player reports playing a few frames after it was told to play.)
    _app->RunFor(2.5);
    EXPECT_TRUE(barsShown());
    _app->RunFor(0.6);
    EXPECT_FALSE(Shown("TopMenuPanel"));
    EXPECT_FALSE(Shown("CameraMenuPanel"));
    EXPECT_FALSE(Shown("BottomMenuPanel"));
    _controller->OnVideoAreaClick();
    _app->Frame();
    ASSERT_TRUE(barsShown());
    _controller->PlayOrPause();
    _app->RunFor(2.9);
    EXPECT_TRUE(barsShown());
    _app->RunFor(0.2);
    EXPECT_FALSE(Shown("TopMenuPanel"));
    EXPECT_FALSE(Shown("BottomMenuPanel"));
    EXPECT_FALSE(Shown("Main/Divider/Draggable"));

    // A single tap on the video area: the bars show 0.3 s later and go again 3 s after that.
    _app->Tap("Canvas/Main/CameraContainer");
    EXPECT_FALSE(Shown("BottomMenuPanel"));
    _app->RunFor(0.35);
    EXPECT_TRUE(barsShown());
    _app->RunFor(2.9);
    EXPECT_TRUE(barsShown());
    _app->RunFor(0.2);
    EXPECT_FALSE(Shown("BottomMenuPanel"));

    // Previous and next only tell the user there is none.
    ShowBars();
    auto& toasts = shell::ToastOverlay::Install(_app->GetApp());
    const std::string source = Player().Source();
    _app->Tap("Canvas/BottomMenuPanel/Controls/PrevBtn");
    _app->Frame();
    EXPECT_EQ(toasts.Current(), "没有上一个");
    _app->RunFor(4);
    ShowBars();
    _app->Tap("Canvas/BottomMenuPanel/Controls/NextBtn");
    _app->Frame();
    EXPECT_EQ(toasts.Current(), "没有下一个");
    EXPECT_EQ(Player().Source(), source);
}

TEST_F(ReferenceVideoTest, OrderPlayModelEndsWithTheBarsShownAndTheVideoAtItsEnd) {
    auto data = service::Store::GetAppData();
    data->PlayModel = service::PlayModel::Order;
    ASSERT_TRUE(service::Store::UpdateAppData(data));
    Open(ShortVideo());
    EXPECT_FALSE(Player().IsLooping());
    for (const char* bar : {"TopMenuPanel", "CameraMenuPanel", "BottomMenuPanel"}) Node(bar)->SetActive(false);
    ASSERT_TRUE(RunReal([&] { return Shown("BottomMenuPanel"); }, 6));
    EXPECT_TRUE(Shown("TopMenuPanel"));
    _app->RunFor(4);  // no hiding after the end
    EXPECT_TRUE(Shown("BottomMenuPanel"));
    EXPECT_FALSE(Player().IsPlaying());
    EXPECT_NEAR(Player().CurrentTime(), 2, 0.15);
    EXPECT_EQ(TimeText(), "00:02 / 00:02");
}

TEST_F(ReferenceVideoTest, SpeedListOfEightRowsReMarksOnATapAndConfirmAppliesTheRate) {
    OptionProvider::MarkSelected(OptionProvider::PlaybackSpeedOptions(), 2.0f);  // a tap left from an earlier opening
    Open(LongVideo());
    ShowBars();
    _app->Tap("Canvas/TopMenuPanel/MoreBtn");
    EXPECT_TRUE(Shown("SettingsPanel"));
    EXPECT_FALSE(Player().IsPlaying());
    engine::Node* speed = Node("SettingsPanel/PlaybackSpeedOptionsSelect");
    auto expectMarked = [&](const std::string& selected) {
        ASSERT_EQ(speed->ChildCount(), 8u);
        const char* texts[] = {"0.25", "0.5", "0.75", "1", "1.25", "1.5", "1.75", "2"};
        for (std::size_t i = 0; i < 8; ++i) {
            engine::Node* row = speed->Child(i);
            const auto& text = row->Find("Text")->Get<engine::Text>();
            EXPECT_EQ(text.Content(), texts[i]);
            const bool on = text.Content() == selected;
            EXPECT_EQ(row->Get<engine::Image>().GetColor(), on ? ui::OptionRowColors::SelectedBackground : ui::OptionRowColors::NormalBackground)
                << texts[i];
            EXPECT_EQ(text.GetColor(), on ? ui::OptionRowColors::SelectedText : ui::OptionRowColors::NormalText) << texts[i];
        }
    };
    expectMarked("1");
    // The other lists start from the stored choices and the bottom alignment.
    EXPECT_EQ(Node("SettingsPanel/PlayOrderSelect")->Child(0)->Get<engine::Image>().GetColor(), ui::OptionRowColors::SelectedBackground);
    EXPECT_EQ(Node("SettingsPanel/AlignAtSelect")->Child(2)->Get<engine::Image>().GetColor(), ui::OptionRowColors::SelectedBackground);
    _app->Frame();
    _app->Tap(engine::TestApp::CenterOf(*speed->Child(5)));
    expectMarked("1.5");
    EXPECT_FLOAT_EQ(_controller->PlaybackRate(), 1.5f);
    EXPECT_FLOAT_EQ(Player().PlaybackRate(), 1.0f);  // applied only on confirm
    _app->Tap("Canvas/SettingsPanel/SettingConfirmBtn");
    EXPECT_FALSE(Shown("SettingsPanel"));
    EXPECT_FLOAT_EQ(Player().PlaybackRate(), 1.5f);
    EXPECT_TRUE(Player().IsPlaying());
}

TEST_F(ReferenceVideoTest, CloseKeepsTheOldSpeedAndLoopWhileConfirmAppliesThemAndThePlayOrderIsStoredAtTheTap) {
    Open(LongVideo());
    ShowBars();
    auto readStored = [] {
        std::ifstream file(service::Store::AppDataPath());
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    engine::Node* speed = Node("SettingsPanel/PlaybackSpeedOptionsSelect");
    engine::Node* order = Node("SettingsPanel/PlayOrderSelect");
    // A new speed and play order, then close: the player keeps rate 1 and its loop.
    _app->Tap("Canvas/TopMenuPanel/MoreBtn");
    _app->Frame();
    _app->Tap(engine::TestApp::CenterOf(*speed->Child(5)));
    _app->Tap(engine::TestApp::CenterOf(*order->Child(1)));
    // The play order is on disk at the tap, before any button of the panel.
    EXPECT_EQ(service::Store::GetAppData()->PlayModel, service::PlayModel::Order);
    EXPECT_NE(readStored().find("\"PlayModel\":1"), std::string::npos) << readStored();
    _app->Tap("Canvas/SettingsPanel/ColseSettingsPanelBtn");
    EXPECT_FALSE(Shown("SettingsPanel"));
    EXPECT_TRUE(Player().IsPlaying());
    EXPECT_FLOAT_EQ(Player().PlaybackRate(), 1.0f);
    EXPECT_TRUE(Player().IsLooping());
    // Opened again: the chosen speed is still marked, and confirm applies it and the order.
    ShowBars();
    _app->Tap("Canvas/TopMenuPanel/MoreBtn");
    EXPECT_FALSE(Player().IsPlaying());
    _app->Tap("Canvas/SettingsPanel/SettingConfirmBtn");
    EXPECT_FALSE(Shown("SettingsPanel"));
    EXPECT_TRUE(Player().IsPlaying());
    EXPECT_FLOAT_EQ(Player().PlaybackRate(), 1.5f);
    EXPECT_FALSE(Player().IsLooping());
}

TEST_F(ReferenceVideoTest, TheMusicScreenPlaysThePickedFileWithItsLibraryTitleAndRunsTheDelayInAllPortrait) {
    // The music picker's handoff: no selected video, the picked file in the default video.
    auto data = service::Store::GetAppData();
    data->LocalMp3.push_back(service::LocalMp3{ShortVideo(), std::string("晨练音乐"), {}});
    ASSERT_TRUE(service::Store::UpdateAppData(data));
    const auto sample = service::Store::DefaultVideo;
    service::Store::DefaultVideo = std::make_shared<service::Video>(*sample);
    service::Store::DefaultVideo->Url = ShortVideo();
    service::Store::SelecetedVideo = nullptr;
    _app = std::make_unique<engine::TestApp>(375, 812);
    RegisterScenes(_app->Scenes(), _services);
    _app->LoadScene(DelayCameraAudioSceneName);
    auto* music = dynamic_cast<DelayCameraAudioController*>(&_app->Find("Canvas")->Get<DelayCameraController>());
    ASSERT_NE(music, nullptr);
    _controller = music;
    EXPECT_EQ(music->MusicUrl(), ShortVideo());
    ASSERT_TRUE(RunReal([&] { return music->isCountDownFinished && Player().IsPlaying(); }, 20));
    EXPECT_TRUE(music->AudioInited());
    EXPECT_EQ(Node("Main/VideoImageContainer/MusicTitle")->Get<engine::Text>().Content(), "晨练音乐");
    EXPECT_FALSE(music->VideoInited());
    EXPECT_EQ(music->layout, static_cast<int>(Layout::AllPortrait));
    EXPECT_TRUE(music->HasEnqueueTask());
    // Another layout makes the delayed camera the third picture.
    music->LayoutChanged(static_cast<int>(Layout::Normal));
    EXPECT_EQ(music->ThridVideoType, ThridVideoType::Delay);
    // Turning the display keeps the camera pictures' arrangement and halves the areas.
    auto& cameras = Node("Main/CameraContainer")->Get<engine::HVLayoutGroup>();
    const bool vertical = cameras.IsVertical();
    _app->GetApp().SetDisplaySize(812, 375);
    _app->Frame();
    _app->Frame();
    EXPECT_EQ(cameras.IsVertical(), vertical);
    EXPECT_FLOAT_EQ(Node("Main/CameraContainer")->Get<engine::LayoutElement>().PreferredWidth(), ImageRender::Screen::width * 0.5f);
    _app->GetApp().SetDisplaySize(375, 812);
    _app->Frame();
    // The back button closes the music screen itself.
    music->Back();
    _app->Frame();
    _controller = nullptr;
    EXPECT_EQ(_app->Scenes().GetSceneByName(DelayCameraAudioSceneName), nullptr);
    service::Store::DefaultVideo = sample;
    // Nothing picked: the sample music of the settings.
    DelayCameraAudioController probe(_services);
    EXPECT_EQ(probe.MusicUrl(), service::Store::AppSettings().SampleMusicUrl());
    EXPECT_EQ(DelayCameraController::MusicTitleOf("https://127.0.0.1:1/files/sample-music.mp3?x=1"), "sample-music");
}

TEST_F(ReferenceVideoTest, TheMusicScreensLevelMeterMovesWithTheMusicAndRestsWhenPaused) {
    // The music picker's handoff: no selected video, the picked file in the default video.
    const auto sample = service::Store::DefaultVideo;
    service::Store::DefaultVideo = std::make_shared<service::Video>(*sample);
    service::Store::DefaultVideo->Url = Beeps();
    service::Store::SelecetedVideo = nullptr;
    _app = std::make_unique<engine::TestApp>(375, 812);
    RegisterScenes(_app->Scenes(), _services);
    _app->LoadScene(DelayCameraAudioSceneName);
    _controller = &_app->Find("Canvas")->Get<DelayCameraController>();
    engine::Node* meter = Node("Main/VideoImageContainer/LevelMeter");
    ASSERT_NE(meter, nullptr);
    ASSERT_EQ(meter->ChildCount(), static_cast<std::size_t>(LevelMeter::BarCount));
    auto heights = [&] {
        std::vector<float> row;
        for (const auto& bar : meter->Children()) row.push_back(bar->Size().y);
        return row;
    };
    auto resting = [&] {
        const auto row = heights();
        return std::all_of(row.begin(), row.end(), [](float h) { return h == LevelMeter::RestHeight; });
    };
    // Before the music plays the meter lies flat.
    _app->Frames(10);
    EXPECT_TRUE(resting());
    ASSERT_TRUE(RunReal([&] { return _controller->isCountDownFinished && Player().IsPlaying(); }, 20));

    // A beep (0.8 of full scale, about -5 dB) raises bars to most of their range; the gaps between
    // beeps leave others low, and the row moves on from frame to frame.
    const float high = LevelMeter::RestHeight + 0.8f * (LevelMeter::FullHeight - LevelMeter::RestHeight);
    std::vector<std::vector<float>> rows;
    RunReal(
        [&] {
            rows.push_back(heights());
            return Player().CurrentTime() > 2.5;
        },
        10);
    float tallest = 0;
    int rowsWithHighAndLowBars = 0;
    int changes = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto [low, top] = std::minmax_element(rows[i].begin(), rows[i].end());
        tallest = std::max(tallest, *top);
        rowsWithHighAndLowBars += *top >= high && *low <= LevelMeter::RestHeight + 1;
        changes += i > 0 && rows[i] != rows[i - 1];
    }
    EXPECT_GE(tallest, high);
    EXPECT_LE(tallest, LevelMeter::FullHeight);
    EXPECT_GT(rowsWithHighAndLowBars, static_cast<int>(rows.size()) / 2);
    EXPECT_GT(changes, 10);

    // Paused with the screen's play button, the meter comes to rest and stays there.
    _controller->PlayOrPause();
    ASSERT_FALSE(Player().IsPlaying());
    EXPECT_TRUE(RunReal(resting, 3));
    RunReal([] { return false; }, 0.3);
    EXPECT_TRUE(resting());
    // Played again, it moves again.
    _controller->PlayOrPause();
    EXPECT_TRUE(RunReal([&] { return heights() != std::vector<float>(LevelMeter::BarCount, LevelMeter::RestHeight); }, 3));
    service::Store::DefaultVideo = sample;
}

TEST(LevelMeterFill, DecibelsOfFullScaleFromSilenceToTheLoudest) {
    struct Case {
        float rms, fill;
    } cases[] = {{0, 0}, {-1, 0}, {0.0001f, 0}, {0.001f, 0}, {0.01f, 1.0f / 3}, {0.1f, 2.0f / 3}, {1, 1}, {2, 1}};
    for (const auto& c : cases) EXPECT_NEAR(LevelMeter::Fill(c.rms), c.fill, 1e-5) << c.rms;
}

}  // namespace
}  // namespace practice
