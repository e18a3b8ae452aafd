// Recording on the practice screen with the real GStreamer recorders writing into a temporary
// folder, the synthetic camera and the real player on a short video made at test time: the
// record-type toggles at opening, a recording chosen during the countdown starting with the video
// and ending with it, the finish panel playing the file, keeping or deleting it, the back button
// ending a recording, the storage permission's refusal, a recording that cannot start, and a camera
// recording that goes on across a new capture size or camera.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "engine/Button.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/Slider.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "platform/MediaGallery.h"
#include "platform/bridges/StoragePermission.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/gst/player/GstVideoPlayer.h"
#include "platform/gst/recorder/GstCameraRecorder.h"
#include "platform/gst/recorder/GstScreenRecorder.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "service/Store.h"
#include "shell/ToastOverlay.h"
#include "support/GstPipeline.h"

namespace practice {
namespace {

namespace fs = std::filesystem;

// A video-only MP4 of `seconds` at 10 frames per second, 160x120.
bool MakeVideo(const std::string& path, int seconds) {
    const std::string description = "videotestsrc num-buffers=" + std::to_string(seconds * 10) +
                                    " pattern=ball ! video/x-raw,width=160,height=120,framerate=10/1 ! videoconvert ! "
                                    "x264enc speed-preset=ultrafast key-int-max=10 ! h264parse ! mp4mux ! filesink location=\"" +
                                    path + "\"";
    return test::support::RunGstPipeline(description);
}

class RecordingGallery final : public platform::MediaGallery {
public:
    void FileChanged(const std::string& path) override { Changed.push_back(path); }
    std::vector<std::string> Changed;
};

// The synthetic camera with a front and a rear device that refuses to open one size, as a busy
// webcam does.
class RefusingCamera final : public platform::Camera {
public:
    static inline const std::vector<platform::CameraResolution> Sizes{{320, 240, 30}, {640, 360, 30}, {640, 480, 30}};
    explicit RefusingCamera(platform::CameraResolution refused) : _refused(refused) {}
    std::vector<platform::CameraDevice> Devices() override { return _cameras.Devices(); }
    platform::CameraOpenResult Open(const std::string& name, int width, int height, int refreshRate) override {
        if (width == _refused.Width && height == _refused.Height) return engine::Failure(engine::ErrorKind::Busy, "the camera is busy");
        return _cameras.Open(name, width, height, refreshRate);
    }

private:
    platform::CameraResolution _refused;
    platform::SyntheticCamera _cameras{{{"Front", true, Sizes}, {"Rear", false, Sizes}}};
};

// Stands in for the renderer: holds the recorder's sink while it records and feeds it a drawn
// frame whenever the test steps a frame.
struct FakeFrames {
    platform::GstScreenRecorder::FrameSink Sink;
    int Connects = 0;
    void Feed(std::uint8_t shade) {
        if (!Sink) return;
        std::vector<std::uint8_t> rgba(128 * 96 * 4, shade);
        Sink(128, 96, rgba.data(), 0);
    }
};

class DelayCameraRecordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gst_init(nullptr, nullptr);
        std::random_device random;
        _folder = new fs::path(fs::temp_directory_path() / ("stepback-practice-record-" + std::to_string(random())));
        fs::create_directories(*_folder);
        ASSERT_TRUE(MakeVideo(Video(), 3));
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(*_folder, ignored);
        delete _folder;
        _folder = nullptr;
    }
    static std::string Video() { return (*_folder / "reference.mp4").string(); }

    void SetUp() override {
        const std::string run = std::to_string(_runs++);
        const std::string data = (*_folder / ("data-" + run)).string();
        _recordings = *_folder / ("recordings-" + run);
        auto settings = service::Settings::Load(service::SettingsSources{{}, {{"data_dir", data}}, {{"HOME", data}}});
        ASSERT_TRUE(settings.Ok()) << settings.Error();
        service::Store::Configure(std::move(settings).Value());
        platform::StoragePermission::SetGranted(true);
        MakeRecorders(_recordings.string());
        _services.Camera = &_camera;
        _services.Gallery = &_gallery;
        _services.MakePlayer = [] {
            platform::GstVideoPlayer::Options options;
            options.Audio = platform::GstVideoPlayer::AudioOutput::Silent;
            return std::make_unique<platform::GstVideoPlayer>(options);
        };
    }
    void TearDown() override {
        _app.reset();
        platform::StoragePermission::SetGranted(true);
    }

    void MakeRecorders(const std::string& folder) {
        platform::GstRecorderOptions options;
        options.Folder = folder;
        options.Audio = platform::RecorderAudio::None;
        _cameraRecorder = std::make_unique<platform::GstCameraRecorder>(options);
        _screenRecorder = std::make_unique<platform::GstScreenRecorder>(options, [this](platform::GstScreenRecorder::FrameSink sink) {
            if (sink) ++_frames.Connects;
            _frames.Sink = std::move(sink);
        });
        _services.CameraRecorder = _cameraRecorder.get();
        _services.ScreenRecorder = _screenRecorder.get();
    }

    void StoreRecordType(service::RecordType type) {
        auto data = service::Store::GetAppData();
        data->RecordType = type;
        data->PlayModel = service::PlayModel::Loop;
        (void)service::Store::UpdateAppData(data);
    }

    void Open() {
        auto selected = std::make_shared<service::Video>();
        selected->Url = Video();
        service::Store::SelecetedVideo = selected;
        _app = std::make_unique<engine::TestApp>(375, 812);
        _toasts = &shell::ToastOverlay::Install(_app->GetApp());
        RegisterScenes(_app->Scenes(), _services);
        _app->LoadScene(DelayCameraSceneName);
        _controller = &_app->Find("Canvas")->Get<DelayCameraController>();
        _app->Frame();
        _app->Frame();
    }
    // Steps frames (one second of app time every 60, or none with `stopClock`), with short real
    // pauses for the player's and the recorders' threads, until `done` holds.
    bool RunReal(const std::function<bool()>& done, double seconds, bool stopClock = false) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::uint8_t shade = 0;
        while (std::chrono::steady_clock::now() < end) {
            _frames.Feed(shade += 8);
            _app->Frame(stopClock ? 0 : -1);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return done();
    }
    std::vector<fs::path> Recordings() const {
        std::vector<fs::path> files;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(_recordings, ignored))
            if (entry.is_regular_file()) files.push_back(entry.path());
        return files;
    }
    bool ScreenOpen() const { return _app->Scenes().GetSceneByName(DelayCameraSceneName) != nullptr; }
    engine::Node* Node(std::string_view path) {
        auto* node = _app->Find(std::string("Canvas/") + std::string(path));
        EXPECT_NE(node, nullptr) << path;
        return node;
    }
    bool Shown(std::string_view path) { return Node(path)->ActiveInHierarchy(); }
    bool ToggleOn(int i) { return Node("BottomMenuPanel/Controls/RecordTypeContainer")->Child(i)->Get<engine::Toggle>().IsOn(); }
    void Click(std::string_view path) { Node(path)->Get<engine::Button>().OnClick.Invoke(); }
    std::string RecordText() { return Node("BottomMenuPanel/Controls/RecordBtn/RecordText")->Get<engine::Text>().Content(); }
    platform::VideoPlayer& Player() { return *_controller->ReferencePlayer(); }
    // Waits for the finish panel to play the recording, paused and ready.
    bool WaitForFinishPanel() {
        return RunReal([&] { return !_controller->RecordedPath().empty() && Player().IsPrepared(); }, 30);
    }

    inline static fs::path* _folder = nullptr;
    inline static int _runs = 0;
    fs::path _recordings;
    platform::SyntheticCamera _camera;
    RecordingGallery _gallery;
    FakeFrames _frames;
    std::unique_ptr<platform::GstCameraRecorder> _cameraRecorder;
    std::unique_ptr<platform::GstScreenRecorder> _screenRecorder;
    PracticeServices _services;
    std::unique_ptr<engine::TestApp> _app;
    shell::ToastOverlay* _toasts = nullptr;
    DelayCameraController* _controller = nullptr;
};

TEST_F(DelayCameraRecordTest, ScreenChosenDuringTheCountdownRecordsWithTheVideoUntilItsEndAndSaveVideoKeepsTheFile) {
    StoreRecordType(service::RecordType::Camera);
    Open();
    // Every opening starts with no recording chosen, whatever is stored; the recorder is bound at once.
    EXPECT_TRUE(ToggleOn(0));
    EXPECT_FALSE(ToggleOn(1));
    EXPECT_FALSE(ToggleOn(2));
    EXPECT_EQ(service::Store::GetAppData()->RecordType, service::RecordType::Camera);
    EXPECT_EQ(_controller->BoundRecorder(), _cameraRecorder.get());

    // The screen toggle during the countdown stores the type; the countdown's end binds its recorder.
    Node("BottomMenuPanel/Controls/RecordTypeContainer")->Child(1)->Get<engine::Toggle>().SetIsOn(true);
    EXPECT_TRUE(ToggleOn(1));
    EXPECT_FALSE(ToggleOn(0));
    EXPECT_EQ(service::Store::GetAppData()->RecordType, service::RecordType::Screen);
    EXPECT_FALSE(_controller->IsRecording());
    // The video is ready before the countdown ends (the app clock stands while it loads).
    ASSERT_TRUE(RunReal([&] { return _controller->VideoInited(); }, 20, true));
    EXPECT_FALSE(_controller->isCountDownFinished);
    EXPECT_FALSE(Player().IsPlaying());

    ASSERT_TRUE(RunReal([&] { return _controller->isCountDownFinished; }, 20));
    EXPECT_EQ(_controller->BoundRecorder(), _screenRecorder.get());
    EXPECT_TRUE(_controller->IsRecording());
    EXPECT_TRUE(_screenRecorder->IsRecording());
    EXPECT_TRUE(_screenRecorder->IsRealTime());
    EXPECT_EQ(_screenRecorder->FrameRate(), _controller->RefreshRate());
    EXPECT_TRUE(Player().IsPlaying());
    EXPECT_FALSE(Shown("Main/VideoImageContainer/Loading"));
    _app->Frame();
    EXPECT_EQ(RecordText(), "结束");
    EXPECT_TRUE(Node("BottomMenuPanel/Controls/RecordBtn/StopSprite")->ActiveSelf());
    EXPECT_FALSE(Node("BottomMenuPanel/Controls/RecordBtn/RecordSprite")->ActiveSelf());

    // The video's end stops the recording: the saving indicator, then the file in the finish panel.
    ASSERT_TRUE(RunReal([&] { return !_controller->IsRecording(); }, 20));
    EXPECT_FALSE(Player().IsPlaying());
    _app->Frame();
    _app->Frame();
    EXPECT_FALSE(_screenRecorder->IsRecording());
    EXPECT_FALSE(_frames.Sink);
    EXPECT_EQ(_frames.Connects, 1);
    EXPECT_EQ(RecordText(), "录制");
    EXPECT_TRUE(Shown("FinishPanel"));
    ASSERT_TRUE(WaitForFinishPanel());
    EXPECT_FALSE(Shown("FinishPanel/VideoSavingBar"));
    EXPECT_TRUE(Shown("FinishPanel/VideoContainer"));
    const std::string path = _controller->RecordedPath();
    EXPECT_EQ(fs::path(path).parent_path(), fs::absolute(_recordings));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Player().Source(), path);
    EXPECT_FALSE(Player().IsPlaying());
    // About the video's three seconds were recorded.
    EXPECT_GT(Player().Duration(), 1.5);
    EXPECT_LT(Player().Duration(), 6);
    EXPECT_GT(_screenRecorder->RecordedFrames(), 20u);
    Click("FinishPanel/VideoContainer/PlayOrPause");
    EXPECT_TRUE(RunReal([&] { return Player().IsPlaying() && Player().CurrentTime() > 0.2; }, 10));

    Click("FinishPanel/VideoContainer/SaveVideo");
    _app->Frame();
    EXPECT_EQ(_toasts->Current(), "视频存储成功！");
    Click("FinishPanel/VideoContainer/BackBtn");
    _app->Frame();
    EXPECT_FALSE(ScreenOpen());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(_gallery.Changed.empty());
}

TEST_F(DelayCameraRecordTest, RecordBtnBeforeTheCountdownRecordsTheCameraBackEndsItAndBackBtnAloneDeletesTheFile) {
    StoreRecordType(service::RecordType::Camera);
    Open();
    ASSERT_TRUE(RunReal([&] { return _controller->Capture() && _controller->CameraInit(); }, 20));
    ASSERT_FALSE(_controller->isCountDownFinished);
    Click("BottomMenuPanel/Controls/RecordBtn");
    EXPECT_TRUE(_controller->IsRecording());
    EXPECT_TRUE(_cameraRecorder->IsRecording());
    EXPECT_EQ(_cameraRecorder->Capture(), _controller->Capture());
    EXPECT_TRUE(ToggleOn(0));
    ASSERT_TRUE(RunReal([&] { return _cameraRecorder->RecordedFrames() >= 15; }, 20));

    // Back with no recording type chosen ends the recording instead of leaving.
    _controller->Back();
    EXPECT_TRUE(ScreenOpen());
    EXPECT_FALSE(_controller->IsRecording());
    _app->Frame();
    EXPECT_FALSE(_cameraRecorder->IsRecording());
    EXPECT_EQ(_cameraRecorder->Capture(), nullptr);
    // The camera stays off: the pictures freeze.
    EXPECT_FALSE(_controller->Capture()->IsPlaying());
    ASSERT_TRUE(WaitForFinishPanel());
    const std::string path = _controller->RecordedPath();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_GT(Player().Duration(), 0.2);
    // A back press meanwhile does not leave the finish panel's choice behind.
    _controller->Back();
    EXPECT_TRUE(ScreenOpen());

    Click("FinishPanel/VideoContainer/BackBtn");
    _app->Frame();
    EXPECT_FALSE(ScreenOpen());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(_gallery.Changed, std::vector<std::string>{path});
}

// While the finish panel shows, it alone takes taps: the record button behind it starts no second
// recording (neither by a tap nor by a late permission retry), its timeline drags to seek, and
// "SaveVideo" confirms with the short toast.
TEST_F(DelayCameraRecordTest, TheFinishPanelIsModalItsTimelineSeeksAndSaveVideoConfirmsBriefly) {
    StoreRecordType(service::RecordType::Camera);
    Open();
    ASSERT_TRUE(RunReal([&] { return _controller->Capture() && _controller->CameraInit(); }, 20));
    Click("BottomMenuPanel/Controls/RecordBtn");
    ASSERT_TRUE(_cameraRecorder->IsRecording());
    ASSERT_TRUE(RunReal([&] { return _cameraRecorder->RecordedFrames() >= 60; }, 20));
    _controller->Back();
    ASSERT_TRUE(WaitForFinishPanel());
    const std::string path = _controller->RecordedPath();
    EXPECT_TRUE(Shown("FinishPanelShade"));

    // The bars are brought up behind the panel; a tap on the record button lands on the shade.
    _controller->OnVideoAreaClick();
    _app->Frame();
    ASSERT_TRUE(Shown("BottomMenuPanel/Controls/RecordBtn"));
    _app->Tap("Canvas/BottomMenuPanel/Controls/RecordBtn");
    _app->Tap("Canvas/TopMenuPanel/LayoutContainer/Normal");
    _controller->StartOrStopRecord();
    RunReal([] { return false; }, 0.5);
    EXPECT_FALSE(_controller->IsRecording());
    EXPECT_FALSE(_cameraRecorder->IsRecording());
    EXPECT_EQ(_controller->layout, static_cast<int>(Layout::AllPortrait));
    EXPECT_EQ(RecordText(), "录制");
    EXPECT_EQ(Recordings().size(), 1u);

    // The recording's timeline: a fill and a handle that follow the playback, and drag-to-seek.
    engine::Node* slider = Node("FinishPanel/VideoContainer/Slider");
    ASSERT_NE(slider->Find("Fill"), nullptr);
    ASSERT_NE(slider->Find("Handle"), nullptr);
    const double duration = Player().Duration();
    ASSERT_GT(duration, 1.0);
    const engine::Vec2 center = engine::TestApp::CenterOf(*slider);
    auto at = [&](float fraction) { return engine::Vec2{center.x + (fraction - 0.5f) * slider->RectSize().x, center.y}; };
    _app->Press(at(0.2f));
    _app->Move(at(0.5f));
    _app->Move(at(0.75f));
    _app->Release(at(0.75f));
    EXPECT_TRUE(RunReal([&] { return std::abs(Player().CurrentTime() - 0.75 * duration) < 0.3; }, 5))
        << Player().CurrentTime() << " of " << duration;
    EXPECT_NEAR(slider->Get<engine::Slider>().Value(), 0.75f, 0.15f);
    EXPECT_GT(slider->Find("Fill")->RectSize().x, 0.5f * slider->RectSize().x);

    _app->Tap("Canvas/FinishPanel/VideoContainer/SaveVideo");
    _app->Frame();
    EXPECT_EQ(_toasts->Current(), "视频存储成功！");
    // The short toast: gone well before a long one would be.
    _app->RunFor(shell::ToastOverlay::ShortSeconds + 2 * shell::ToastOverlay::FadeSeconds + 0.2);
    EXPECT_FALSE(_toasts->IsShowing());
    _app->Tap("Canvas/FinishPanel/VideoContainer/BackBtn");
    _app->Frame();
    EXPECT_FALSE(ScreenOpen());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(Recordings().size(), 1u);
}

TEST_F(DelayCameraRecordTest, BackWithARecordingTypeChosenStartsOneAndARefusedPermissionStartsNothing) {
    StoreRecordType(service::RecordType::Screen);
    Open();
    // Refused: nothing starts and nothing is said; the next press asks again.
    platform::StoragePermission::SetGranted(false);
    Click("BottomMenuPanel/Controls/RecordBtn");
    _app->RunFor(1.5);
    EXPECT_FALSE(_controller->IsRecording());
    EXPECT_FALSE(_screenRecorder->IsRecording());
    EXPECT_EQ(RecordText(), "录制");
    EXPECT_FALSE(_toasts->IsShowing());
    EXPECT_TRUE(ScreenOpen());

    // Granted, with the screen toggle on, the back button starts a recording, and again ends it.
    platform::StoragePermission::SetGranted(true);
    Node("BottomMenuPanel/Controls/RecordTypeContainer")->Child(1)->Get<engine::Toggle>().SetIsOn(true);
    _controller->Back();
    EXPECT_TRUE(ScreenOpen());
    EXPECT_TRUE(_screenRecorder->IsRecording());
    ASSERT_TRUE(RunReal([&] { return _screenRecorder->RecordedFrames() >= 10; }, 20));
    _controller->Back();
    EXPECT_TRUE(ScreenOpen());
    ASSERT_TRUE(WaitForFinishPanel());
    EXPECT_TRUE(fs::exists(_controller->RecordedPath()));
}

TEST_F(DelayCameraRecordTest, ARecordingThatCannotStartSaysWhyAndLeavesTheScreenIdle) {
    // The recordings folder's place is taken by a file.
    fs::create_directories(_recordings.parent_path());
    std::ofstream(_recordings.string()) << "not a folder";
    MakeRecorders(_recordings.string());
    Open();
    Click("BottomMenuPanel/Controls/RecordBtn");
    _app->Frame();
    EXPECT_FALSE(_controller->IsRecording());
    EXPECT_FALSE(_screenRecorder->IsRecording());
    EXPECT_TRUE(_toasts->IsShowing());
    EXPECT_NE(_toasts->Current().find(_recordings.string()), std::string::npos) << _toasts->Current();
    EXPECT_EQ(RecordText(), "录制");
    EXPECT_FALSE(Shown("FinishPanel"));
    // The next press tries again (and fails the same way) rather than "stopping".
    Click("BottomMenuPanel/Controls/RecordBtn");
    EXPECT_FALSE(_controller->IsRecording());
}

TEST_F(DelayCameraRecordTest, ANewSizeOrCameraDuringACameraRecordingKeepsRecordingIntoOnePlayableFile) {
    // The screen starts on the front camera at 640x480 (its middle 4:3 size); the sizes' rows are
    // ordered by height: 320x240, 640x360, 640x480.
    auto pickRow = [&](int row) {
        Click("CameraMenuPanel/ResolutionBtn");
        _app->Frame(0);
        Node("ResolutionPanel/ResolutionItemContainer")->Child(row)->Get<engine::Button>().OnClick.Invoke();
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        int height;  // the capture's height afterwards
        bool refusedFirst;  // the camera refuses 320x240 first, then gives 640x360
    };
    const Case cases[] = {
        {"another size", [&] { pickRow(1); }, 360, false},
        {"the other camera", [&] { Click("CameraMenuPanel/SwitchCameraBtn"); }, 480, false},
        {"a size the camera refuses, then one it gives", [&] { pickRow(0); }, 360, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = _recordings / std::to_string(index++);
        MakeRecorders(folder.string());
        RefusingCamera camera({320, 240, 30});
        _services.Camera = &camera;
        StoreRecordType(service::RecordType::Camera);
        Open();
        // A quarter of the usual app time per frame keeps the ready countdown, and the reference
        // video's end after it (which ends a recording), well after this recording.
        auto run = [&](const std::function<bool()>& done, double seconds) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end) {
                _app->Frame(1.0 / 240);
                if (done()) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            return done();
        };
        ASSERT_TRUE(run([&] { return _controller->Capture() && _controller->CameraInit(); }, 20));
        ASSERT_EQ(_controller->Capture()->Width(), 640);
        Click("BottomMenuPanel/Controls/RecordBtn");
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(_cameraRecorder->IsRecording());
        ASSERT_TRUE(run([&] { return _cameraRecorder->RecordedFrames() >= 15; }, 20));
        const int cameraBefore = _controller->SelectedCameraIndex();

        c.change();
        if (c.refusedFirst) {
            // The old capture is gone and no new one opened: the recorder holds none meanwhile and
            // the recording goes on.
            run([] { return false; }, 0.3);
            EXPECT_EQ(_controller->Capture(), nullptr);
            EXPECT_EQ(_cameraRecorder->Capture(), nullptr);
            EXPECT_TRUE(_cameraRecorder->IsRecording());
            pickRow(1);
        }
        const auto changed = std::chrono::steady_clock::now();
        const auto firstPart = _cameraRecorder->RecordedFrames();
        ASSERT_TRUE(run([&] {
            const auto* now = _controller->Capture();
            return now && now->Height() == c.height && _cameraRecorder->Capture() == now &&
                   _cameraRecorder->RecordedFrames() >= firstPart + 15;
        }, 20)) << "recorded " << _cameraRecorder->RecordedFrames() << " pictures, " << firstPart << " before the change";
        EXPECT_TRUE(_controller->IsRecording());
        EXPECT_FALSE(_controller->isCountDownFinished) << "the countdown would start the video, whose end ends a recording";
        EXPECT_EQ(_controller->SelectedCameraIndex() != cameraBefore, std::string(c.name) == "the other camera");

        Click("BottomMenuPanel/Controls/RecordBtn");
        const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const double beforeChange = std::chrono::duration<double>(changed - started).count();
        ASSERT_TRUE(WaitForFinishPanel());
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
        ASSERT_EQ(files.size(), 1u) << "one recording";
        EXPECT_EQ(fs::absolute(files[0]).string(), _controller->RecordedPath());
        // The finish panel's player opened it: the first capture's size, spanning both captures.
        EXPECT_EQ(Player().VideoWidth(), 640);
        EXPECT_EQ(Player().VideoHeight(), 480);
        EXPECT_GT(Player().Duration(), beforeChange + 0.3);
        EXPECT_NEAR(Player().Duration(), recorded, 0.6);
        _app.reset();
    }
}

}  // namespace
}  // namespace practice
