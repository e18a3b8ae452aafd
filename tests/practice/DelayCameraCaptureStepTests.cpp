// What the practice screen's capture steps (thirty a second) cost the camera and the delay coder,
// headless on a manual clock with synthetic cameras: the device list is read at the start and
// again only after the camera reports a change, and a delay coder that does not open is logged
// and shown to the user once, not with every picture.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/TestApp.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/gst/GstDelayCodec.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "service/LogCapture.h"
#include "shell/ToastOverlay.h"

namespace practice {
namespace {

using platform::CameraDevice;
using platform::CameraResolution;

// The synthetic camera, counting how often its devices are listed.
class CountingCamera final : public platform::Camera {
public:
    explicit CountingCamera(std::vector<CameraDevice> devices) : Cameras(std::move(devices)) {}
    std::vector<CameraDevice> Devices() override {
        ++Listings;
        return Cameras.Devices();
    }
    std::uint64_t DeviceListVersion() const override { return Cameras.DeviceListVersion(); }
    platform::CameraOpenResult Open(const std::string& name, int width, int height, int refreshRate) override {
        return Cameras.Open(name, width, height, refreshRate);
    }

    platform::SyntheticCamera Cameras;
    int Listings = 0;
};

// A delay coder that opens nothing, as when its encoder plugin is missing.
class MissingCodec final : public platform::DelayCodec {
public:
    std::unique_ptr<platform::DelayStream> Open(const platform::DelayStreamConfig&) override { return nullptr; }
};

class DelayCameraCaptureStepTest : public ::testing::Test {
protected:
    void Open(platform::Camera& camera, platform::DelayCodec& codec) {
        _services.Camera = &camera;
        _services.Codec = &codec;
        _services.WaitForDelayCoding = true;
        _app = std::make_unique<engine::TestApp>(1080, 2340);
        _toasts = &shell::ToastOverlay::Install(_app->GetApp());
        RegisterScenes(_app->Scenes(), _services);
        _app->LoadScene(DelayCameraSceneName);
        _controller = &_app->Find("Canvas")->Get<DelayCameraController>();
        ASSERT_TRUE(_app->RunUntil([&] { return _controller->CameraInit(); }, 2));
        // The delayed picture's capture step runs with every camera picture from now on.
        _controller->LayoutChanged(static_cast<int>(Layout::Normal));
        _controller->ShowDelayCamera();
    }

    PracticeServices _services;
    std::unique_ptr<engine::TestApp> _app;
    shell::ToastOverlay* _toasts = nullptr;
    DelayCameraController* _controller = nullptr;
};

TEST_F(DelayCameraCaptureStepTest, TheDeviceListIsReadAtTheStartAndAgainOnlyWhenTheCameraReportsAChange) {
    const std::vector<CameraResolution> sizes{{160, 120, 30}, {320, 240, 30}};
    CountingCamera camera({{"Front", true, sizes}});
    platform::GstDelayCodec codec{"superfast", platform::GstDelayCodec::PresetChoice::Pinned};
    Open(camera, codec);
    _app->RunFor(5);  // 150 capture steps
    const auto* capture = _controller->Capture();
    ASSERT_NE(capture, nullptr);
    EXPECT_GE(capture->PictureCount(), 140u);
    EXPECT_GE(camera.Listings, 1);
    EXPECT_LE(camera.Listings, 2) << "listed at the start only";
    const int atStart = camera.Listings;
    const CameraResolution chosen = *_controller->SelectedResolution();

    // A camera plugged in before the one in use, which also reports a new size: one more listing;
    // the screen keeps its camera and size and sees the new list.
    camera.Cameras.SetDevices({{"USB", false, {{640, 480, 30}}}, {"Front", true, {{160, 120, 30}, {320, 240, 30}, {640, 480, 30}}}});
    _app->RunFor(3);
    EXPECT_EQ(camera.Listings, atStart + 1);
    EXPECT_EQ(_controller->SelectedCameraIndex(), 1);
    EXPECT_EQ(*_controller->SelectedResolution(), chosen);
    EXPECT_EQ(_controller->DeviceResolution().size(), 3u);
    EXPECT_EQ(_controller->Capture(), capture) << "the running capture goes on";
    EXPECT_GE(_controller->Capture()->PictureCount(), 230u);
}

TEST_F(DelayCameraCaptureStepTest, ADelayCoderThatDoesNotOpenIsLoggedAndToastedOnce) {
    platform::SyntheticCamera camera({{"Front", true, {{160, 120, 30}}}});
    MissingCodec codec;
    service::testing::LogCapture log;
    Open(camera, codec);
    // Eight seconds of capture steps, longer than a toast shows, so a second toast would appear.
    int toastsShown = 0;
    bool showing = false;
    std::string toast;
    for (int frame = 0; frame < 8 * 60; ++frame) {
        _app->Frame();
        if (_toasts->IsShowing() && !showing) {
            ++toastsShown;
            toast = _toasts->Current();
        }
        showing = _toasts->IsShowing();
    }
    EXPECT_GE(_controller->Capture()->PictureCount(), 230u);
    int lines = 0;
    for (const auto& line : log.Lines)
        if (line.Text.find("the delay coder did not open") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(toastsShown, 1);
    EXPECT_EQ(toast, "延时画面无法启动");
    EXPECT_EQ(_toasts->Waiting(), 0u);
    EXPECT_EQ(_controller->FrameQueue().Shown(), nullptr);
}

}  // namespace
}  // namespace practice
