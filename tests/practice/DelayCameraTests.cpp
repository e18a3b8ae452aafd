// The practice screen "DelayCamera" headless on a manual clock, with synthetic cameras standing in
// for camera hardware and the real H.264 delay coder.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/CanvasScaler.h"
#include "engine/Canvas.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/camera/TimePattern.h"
#include "platform/gst/GstDelayCodec.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "practice/ImageRender.h"

namespace practice {
namespace {

using platform::CameraDevice;
using platform::CameraResolution;

std::string TextOf(engine::TestApp& t, std::string_view path) {
    auto* node = t.Find(path);
    EXPECT_NE(node, nullptr) << path;
    auto* text = node ? node->GetComponent<engine::Text>() : nullptr;
    return text ? text->Content() : std::string("<none>");
}

// Fixture that opens a practice screen on a manual clock. There is no TearDown, so the member
// order does the clean-up: members are destroyed in reverse, which ends the app and its scenes
// before the services, camera and codec they were given by address.
class DelayCameraTest : public ::testing::Test {
protected:
    // Builds a new camera and a new app on each call, so one test can open the screen several
    // times, once per table row. Nodes and controllers fetched before a second call belong to the
    // replaced app and have to be looked up again.
    void Open(std::vector<CameraDevice> devices, int width = 1080, int height = 2340, std::string_view screen = DelayCameraSceneName) {
        _camera = std::make_unique<platform::SyntheticCamera>(std::move(devices));
        _services.Camera = _camera.get();
        _services.Codec = &_codec;
        _services.WaitForDelayCoding = true;
        _app = std::make_unique<engine::TestApp>(width, height);
        RegisterScenes(_app->Scenes(), _services);
        _app->LoadScene(screen);
        // Both practice screens carry this controller on their root node "Canvas", so the same
        // fixture serves the camera screen and the music screen. The lookup has to follow
        // LoadScene, which is what creates the node.
        _controller = &_app->Find("Canvas")->Get<DelayCameraController>();
        _app->Frame();  // the start task waits one frame before it chooses the camera
    }
    // One front camera with the default sizes is enough for tests that are not about choosing a
    // camera. The default display of 1080 by 2340 is a portrait one.
    void OpenSynthetic(int width = 1080, int height = 2340, std::string_view screen = DelayCameraSceneName) {
        Open({{platform::SyntheticCamera::DefaultName, true, platform::SyntheticCamera::DefaultResolutions()}}, width, height, screen);
    }
    // Runs the clock until the camera has started and gives up after 2 seconds. Callers wrap the
    // result in ASSERT_TRUE, so that a camera that did not start ends the test before textures or
    // sizes are read.
    bool WaitForCamera() {
        return _app->RunUntil([&] { return _controller->CameraInit(); }, 2);
    }

    // Held by value and declared first, so it is destroyed last. The services keep its address,
    // and the same codec serves the apps a test opens one after another.
    platform::GstDelayCodec _codec{"superfast", platform::GstDelayCodec::PresetChoice::Pinned};
    std::unique_ptr<platform::SyntheticCamera> _camera;
    PracticeServices _services;
    // Has to stay declared below the camera, the codec and the services, because the screen's
    // controller works with them until the app is destroyed.
    std::unique_ptr<engine::TestApp> _app;
    // Borrowed from the loaded scene and not owned here. It is null until a screen is opened, and
    // it is stale once that scene is unloaded or the app is replaced.
    DelayCameraController* _controller = nullptr;
};

TEST_F(DelayCameraTest, ChoosesTheLastFrontCameraAndItsMiddleFourThirdsSize) {
    // Deliberately out of order. Sorted by height, the 4:3 entries are 320x240, 640x480 and
    // 1280x960, so the middle one is 640x480. Its rate of 15 differs from the others' 30, which
    // shows that the rate comes from the chosen size.
    const std::vector<CameraResolution> sizes{{320, 240, 30}, {1920, 1080, 30}, {1280, 960, 30}, {640, 480, 15}, {1280, 720, 30}};
    struct Case {
        const char* what;
        std::vector<CameraDevice> devices;
        // Index into devices. With two front cameras the last front one wins, giving 1 although a
        // rear camera follows it at 2. With no front camera the first device wins, giving 0 and
        // not the last.
        int camera;
        CameraResolution resolution;
        // Equals the rate of the chosen size, except when the camera reports no sizes: the
        // fallback 640x480 carries rate 0, and the controller then uses 30.
        int rate;
    } cases[] = {
        {"rear listed first", {{"rear", false, sizes}, {"front", true, sizes}}, 1, {640, 480, 15}, 15},
        {"two front cameras", {{"front a", true, sizes}, {"front b", true, sizes}, {"rear", false, sizes}}, 1, {640, 480, 15}, 15},
        {"no front camera", {{"rear a", false, sizes}, {"rear b", false, sizes}}, 0, {640, 480, 15}, 15},
        {"no sizes reported", {{"front", true, {}}}, 0, {640, 480, 0}, 30},
        {"no 4:3 size", {{"front", true, {{1920, 1080, 30}, {1280, 720, 60}}}}, 0, {1280, 720, 60}, 60},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.devices);
        // The choice is checked before the camera runs. It is made in the one frame that Open
        // advances, while the texts and the texture below are read after the camera has started.
        EXPECT_EQ(_controller->SelectedCameraIndex(), c.camera);
        ASSERT_TRUE(_controller->SelectedResolution());
        EXPECT_EQ(*_controller->SelectedResolution(), c.resolution);
        EXPECT_EQ(_controller->RefreshRate(), c.rate);
        ASSERT_TRUE(WaitForCamera());
        EXPECT_EQ(TextOf(*_app, "Canvas/CameraMenuPanel/ResolutionBtn/ResolutionText"),
                  std::to_string(c.resolution.Width) + "*" + std::to_string(c.resolution.Height));
        // The label follows the facing of the chosen device, not its index: "前置" for a front
        // camera, "后置" for a rear one. The table's case without a front camera covers the second
        // text.
        EXPECT_EQ(TextOf(*_app, "Canvas/CameraMenuPanel/SwitchCameraBtn/CameraText"), c.devices[c.camera].IsFrontFacing ? "前置" : "后置");
        ASSERT_TRUE(_controller->DelayTexture());
        EXPECT_EQ(_controller->DelayTexture()->Width(), c.resolution.Width);
    }
    // Sizes are ordered by height, then width.
    Open({{"front", true, sizes}});
    // Height decides before width, so 1280x720 comes ahead of 1280x960. Indexes such as
    // SelectedResolutionIndex refer to this sorted list and not to the order the device reported.
    const std::vector<CameraResolution> byHeight{{320, 240, 30}, {640, 480, 15}, {1280, 720, 30}, {1280, 960, 30}, {1920, 1080, 30}};
    EXPECT_EQ(_controller->DeviceResolution(), byHeight);
}

TEST_F(DelayCameraTest, CountdownThenThePictureOfTheChosenDelayAgo) {
    OpenSynthetic();
    ASSERT_TRUE(WaitForCamera());
    _controller->LayoutChanged(static_cast<int>(Layout::Normal));
    _controller->ShowDelayCamera();
    const std::string countdown = "Canvas/Main/CameraContainer/DelaySlot/DelaySecondText";
    // Read before another frame has run, so ShowDelayCamera itself has to write the full delay and
    // swap the picture for the text. Otherwise the slot would show an old state until the next
    // frame.
    EXPECT_EQ(TextOf(*_app, countdown), "10s");
    EXPECT_TRUE(_app->Find(countdown)->ActiveSelf());
    EXPECT_FALSE(_app->Find("Canvas/Main/CameraContainer/DelaySlot/DelayImage")->ActiveSelf());
    const double start = _app->Time().RealTime();
    // Each second is waited from the frame that ended the last one, so the texts may run up to a
    // frame per second late; they come in order, one second apart.
    for (int shown = 9; shown >= 1; --shown) {
        // The text "9s" is due one second after the start, "8s" after two, and "1s" after nine.
        // The loop looks 0.05 s before each of these moments for the old text and 0.2 s after it
        // for the new one.
        const double due = start + (10 - shown);
        ASSERT_TRUE(_app->RunUntil([&] { return _app->Time().RealTime() >= due - 0.05; }));
        EXPECT_EQ(TextOf(*_app, countdown), std::to_string(shown + 1) + "s") << shown;
        ASSERT_TRUE(_app->RunUntil([&] { return _app->Time().RealTime() >= due + 0.2; }));
        EXPECT_EQ(TextOf(*_app, countdown), std::to_string(shown) + "s") << shown;
    }
    // The loop ends about 9.2 s after the start, so the limit of 1.5 s leaves room for the last
    // second. The next check is the strict one: the whole countdown has to take 10 s to within 0.2
    // s.
    ASSERT_TRUE(_app->RunUntil([&] { return _controller->startDisplayDelayImage; }, 1.5));
    EXPECT_NEAR(_app->Time().RealTime() - start, 10, 0.2);
    EXPECT_FALSE(_app->Find(countdown)->ActiveSelf());
    EXPECT_TRUE(_app->Find("Canvas/Main/CameraContainer/DelaySlot/DelayImage")->ActiveSelf());

    // From now on the delayed texture holds the picture captured ten seconds before the live one.
    int checked = 0;
    for (int frame = 0; frame < 120; ++frame) {
        _app->Frame();
        const auto live = platform::TimePattern::Read(_controller->CameraTexture()->Pixels(), 1280, 960);
        const auto& texture = *_controller->DelayTexture();
        const auto delayed = platform::TimePattern::Read(texture.Pixels(), texture.Width(), texture.Height());
        // A frame whose time pattern cannot be read is skipped instead of failed. The count after
        // the loop keeps this honest: more than 100 of the 120 frames have to be readable.
        if (!delayed) continue;
        const double now = _app->Time().RealTime();
        // The slot must not show a picture newer than the delay. The pattern gives milliseconds,
        // so 2 ms of slack covers rounding.
        EXPECT_GE(now - *delayed / 1000.0, 10 - 0.002);
        // At 30 pictures a second the newest picture that is old enough can be up to 1/30 s older
        // than asked for. The age therefore lies between 10 s and about 10.033 s, plus the slack.
        EXPECT_LE(now - *delayed / 1000.0, 10 + 1.0 / 30 + 0.002);  // within one camera period
        ASSERT_TRUE(live.has_value() || _controller->CameraTexture()->Width() != 1280);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST_F(DelayCameraTest, IncreaseDelayTwiceEmptiesTheQueueAndCountsDownFromThirty) {
    OpenSynthetic();
    ASSERT_TRUE(WaitForCamera());
    _controller->LayoutChanged(static_cast<int>(Layout::Normal));
    _controller->ShowDelayCamera();
    _app->RunFor(2);
    // Shows that the queue held coded pictures before the change. Without this, the emptiness
    // checked after IncreaseDelay would prove nothing.
    EXPECT_GT(_controller->FrameQueue().EncodedBytes(), 0u);
    _controller->IncreaseDelay();
    EXPECT_EQ(_controller->DelayInSeconds(), 20);
    // No frame runs between the call and this check, so the queue has to be emptied inside
    // IncreaseDelay and not by a later update.
    EXPECT_TRUE(_controller->FrameQueue().Empty());
    _app->RunFor(1.5);
    // This comes 1.5 s into the 20 s countdown. The delay grows by 10 again, and the countdown
    // starts over at the full 30 instead of taking off the time already waited.
    _controller->IncreaseDelay();
    EXPECT_EQ(_controller->DelayInSeconds(), 30);
    EXPECT_TRUE(_controller->FrameQueue().Empty());
    // The queue keeps a delay of its own. It has to follow the controller's value, or the slot
    // would show pictures of another age than the button's text says.
    EXPECT_EQ(_controller->FrameQueue().Delay(), 30);
    EXPECT_EQ(TextOf(*_app, "Canvas/CameraMenuPanel/DelayBtn/DelayText"), "30s");
    const std::string countdown = "Canvas/Main/CameraContainer/DelaySlot/DelaySecondText";
    EXPECT_EQ(TextOf(*_app, countdown), "30s");
    EXPECT_TRUE(_controller->HasEnqueueTask());  // capture goes on and refills the queue
    // Just past the first tick. An old countdown still running beside the new one would write its
    // own number into the same text.
    _app->RunFor(1.01);
    EXPECT_EQ(TextOf(*_app, countdown), "29s");
    EXPECT_FALSE(_controller->startDisplayDelayImage);
    // The delay button is bound in the layout.
    _app->Tap("Canvas/CameraMenuPanel/DelayBtn");
    EXPECT_EQ(_controller->DelayInSeconds(), 40);
}

TEST_F(DelayCameraTest, SwitchCameraWithOneAndWithThreeCameras) {
    OpenSynthetic();
    ASSERT_TRUE(WaitForCamera());
    // Kept as an address to compare with. With one camera, SwitchCamera has nowhere to go, and the
    // same capture object afterwards means that the running camera was not restarted.
    const auto* capture = _controller->Capture();
    _controller->SwitchCamera();
    _app->Frames(3);
    EXPECT_EQ(_controller->SelectedCameraIndex(), 0);
    EXPECT_EQ(_controller->Capture(), capture);

    const std::vector<CameraResolution> sizes{{640, 480, 30}, {1280, 720, 30}};
    // No front camera here, so the start choice is index 0. SwitchCamera then goes 0, 1, 2 and
    // back to 0. The first two switches follow each other without a frame between them, so the
    // index has to change within the call.
    Open({{"a", false, sizes}, {"b", false, sizes}, {"c", false, {{320, 240, 30}}}});
    ASSERT_TRUE(WaitForCamera());
    EXPECT_EQ(_controller->SelectedCameraIndex(), 0);
    _controller->SwitchCamera();
    EXPECT_EQ(_controller->SelectedCameraIndex(), 1);
    _controller->SwitchCamera();
    EXPECT_EQ(_controller->SelectedCameraIndex(), 2);
    // Camera c has one size; the kept index 0 is valid there.
    EXPECT_EQ(*_controller->SelectedResolution(), (CameraResolution{320, 240, 30}));
    // Capture is tested for null first because there may be none while one camera is closed and
    // the next is opened. The width of 320 identifies camera c, since a and b do not offer it.
    ASSERT_TRUE(_app->RunUntil([&] { return _controller->Capture() && _controller->Capture()->Width() == 320; }, 2));
    EXPECT_EQ(TextOf(*_app, "Canvas/CameraMenuPanel/ResolutionBtn/ResolutionText"), "320*240");
    _controller->SwitchCamera();
    EXPECT_EQ(_controller->SelectedCameraIndex(), 0);

    // A kept index beyond the new camera's list is chosen again as at screen start.
    Open({{"a", false, {{320, 240, 30}, {640, 480, 30}, {800, 600, 30}, {1280, 720, 30}}}, {"b", false, {{640, 480, 30}}}});
    ASSERT_TRUE(WaitForCamera());
    // Of the four sizes, three are 4:3: 320x240, 640x480 and 800x600. The middle one is 640x480,
    // at index 1 of the sorted list.
    EXPECT_EQ(_controller->SelectedResolutionIndex(), 1);
    // With the delayed picture showing, a new size sends the slot back to its countdown.
    _controller->LayoutChanged(static_cast<int>(Layout::Normal));
    _controller->ShowDelayCamera();
    ASSERT_TRUE(_app->RunUntil([&] { return _controller->startDisplayDelayImage; }, 11));
    _controller->ChangeResolution();
    _app->Frame();
    auto* rows = _app->Find("Canvas/ResolutionPanel/ResolutionItemContainer");
    // There is one row for each size, in the sorted order, so row 3 is 1280x720. The ASSERT guards
    // the access to Child(3) that follows.
    ASSERT_EQ(rows->ChildCount(), 4u);
    EXPECT_EQ(rows->Child(3)->Find("Label")->GetComponent<engine::Text>()->Content(), "1280*720");
    _app->Tap(engine::TestApp::CenterOf(*rows->Child(3)));
    EXPECT_EQ(_controller->SelectedResolutionIndex(), 3);
    EXPECT_FALSE(_app->Find("Canvas/ResolutionPanel")->ActiveSelf());
    // The tap changes the index and closes the list at once, but the camera restarts over later
    // frames. The button's text is what the test waits for before it looks at the new countdown
    // and texture.
    ASSERT_TRUE(_app->RunUntil([&] { return TextOf(*_app, "Canvas/CameraMenuPanel/ResolutionBtn/ResolutionText") == "1280*720"; }, 2));
    EXPECT_TRUE(_controller->HasDelayCountdownTask());
    EXPECT_FALSE(_controller->startDisplayDelayImage);
    EXPECT_EQ(TextOf(*_app, "Canvas/Main/CameraContainer/DelaySlot/DelaySecondText"), "10s");
    // The delayed texture has to be made again at the new size, because pictures of 1280x720 no
    // longer fit the one made for 640x480.
    EXPECT_EQ(_controller->DelayTexture()->Width(), 1280);
    // Index 3 is selected at this point, but camera b lists a single size. Keeping the index would
    // read past the end of the list, so the choice falls back to 0.
    _controller->SwitchCamera();
    EXPECT_EQ(_controller->SelectedResolutionIndex(), 0);
    // Opening the list again empties it first.
    _controller->ChangeResolution();
    // Camera b gives one row. If the four rows of the earlier opening were still there, the count
    // would be 5.
    EXPECT_EQ(rows->ChildCount(), 1u);
}

TEST_F(DelayCameraTest, ReferenceSizesOfA1080By2340DisplayInBothOrientations) {
    OpenSynthetic();
    ASSERT_TRUE(WaitForCamera());
    // The short side of the display is mapped to 375 units and the long side keeps the proportion:
    // 2340 * 375 / 1080 = 812.5. The sizes in the rest of this test are in these units and not in
    // pixels.
    EXPECT_FLOAT_EQ(ImageRender::Screen::width, 375);
    EXPECT_FLOAT_EQ(ImageRender::Screen::height, 812.5f);
    auto* scaler = _app->Find("Canvas")->GetComponent<engine::CanvasScaler>();
    EXPECT_FLOAT_EQ(scaler->ReferenceResolution().y, 812.5f);
    _controller->OnReferenceMediaReady(1920, 1080);
    _app->Frames(2);
    auto* camera = _app->Find("Canvas/Main/CameraContainer")->GetComponent<engine::LayoutElement>();
    auto* video = _app->Find("Canvas/Main/VideoImageContainer")->GetComponent<engine::LayoutElement>();
    // Half of 812.5: once the reference media is known, camera and video share the height evenly.
    // Switching to the Normal layout further down leaves this split as it is.
    EXPECT_FLOAT_EQ(camera->PreferredHeight(), 406.25f);
    EXPECT_FLOAT_EQ(video->PreferredHeight(), 406.25f);
    EXPECT_FALSE(_app->Find("Canvas/Main/CameraContainer/DelaySlot")->ActiveSelf());  // AllPortrait
    _controller->LayoutChanged(static_cast<int>(Layout::Normal));
    _app->Frames(2);
    EXPECT_TRUE(_app->Find("Canvas/Main/CameraContainer/DelaySlot")->ActiveSelf());
    EXPECT_FLOAT_EQ(camera->PreferredHeight(), 406.25f);

    // A drag report in portrait moves the split.
    _controller->OnDividerDrag({0, 20});
    // The drag of 20 units goes to the camera and is taken from the video: 406.25 + 20 and 406.25
    // - 20. The sum stays 812.5, so the two still fill the screen.
    EXPECT_FLOAT_EQ(camera->PreferredHeight(), 426.25f);
    EXPECT_FLOAT_EQ(video->PreferredHeight(), 386.25f);

    // Turned to landscape: the first frame that sees the new size applies it.
    _app->GetApp().SetDisplaySize(2340, 1080);
    _app->Frame();
    EXPECT_FLOAT_EQ(ImageRender::Screen::width, 812.5f);
    EXPECT_FLOAT_EQ(ImageRender::Screen::height, 375);
    EXPECT_FLOAT_EQ(scaler->ReferenceResolution().x, 812.5f);
    // In landscape the containers are divided by width, again 812.5 / 2. The 20 units dragged in
    // portrait are not carried over to the new orientation.
    EXPECT_FLOAT_EQ(camera->PreferredWidth(), 406.25f);
    EXPECT_FLOAT_EQ(video->PreferredWidth(), 406.25f);
    _controller->LayoutChanged(static_cast<int>(Layout::Layoutertical));
    // Side by side, the camera container holds two pictures and the video one, so the width is
    // divided two to one: 812.5 * 2 / 3 = 541.6667 and 812.5 / 3 = 270.8333.
    EXPECT_NEAR(camera->PreferredWidth(), 541.6667f, 1e-3);
    EXPECT_NEAR(video->PreferredWidth(), 270.8333f, 1e-3);
    // The layout toggles follow without firing.
    auto* layouts = _app->Find("Canvas/TopMenuPanel/LayoutContainer");
    EXPECT_FALSE(layouts->Child(0)->GetComponent<engine::Toggle>()->IsOn());
    EXPECT_TRUE(layouts->Child(1)->GetComponent<engine::Toggle>()->IsOn());
    EXPECT_FALSE(layouts->Child(2)->GetComponent<engine::Toggle>()->IsOn());
}

TEST_F(DelayCameraTest, EveryActiveCanvasScalerGetsTheReferenceSize) {
    OpenSynthetic();
    ASSERT_TRUE(WaitForCamera());
    // A second scene with its own scaler and none of the practice screen's code. The reference
    // size it ends up with can therefore only have come from the controller of the screen beneath
    // it.
    _app->Scenes().Register("Other", [](engine::Scene& scene) {
        auto& root = scene.CreateRoot("Overlay");
        root.AddComponent<engine::Canvas>();
        root.AddComponent<engine::CanvasScaler>();
    });
    _app->LoadScene("Other");
    _app->GetApp().SetDisplaySize(2340, 1080);
    _app->Frame();
    auto* other = _app->Find("Overlay")->GetComponent<engine::CanvasScaler>();
    EXPECT_FLOAT_EQ(other->ReferenceResolution().x, 812.5f);
    EXPECT_FLOAT_EQ(other->ReferenceResolution().y, 375);
}

TEST_F(DelayCameraTest, ResizeImageWorkedExample) {
    OpenSynthetic();
    ASSERT_TRUE(WaitForCamera());
    _controller->LayoutChanged(static_cast<int>(Layout::Normal));
    auto& canvas = *_app->Find("Canvas");
    auto& slot = canvas.AddChild("Slot");
    // Half the reference width by half the reference height, 375 / 2 by 812.5 / 2: a tall slot for
    // a wide 640x480 picture.
    slot.SetSize({187.5f, 406.25f});
    auto& image = slot.AddChild("Picture");
    image.AddComponent<engine::Image>().SetTexture(engine::Texture::Create(640, 480));
    image.SetRotation(90);
    // A quarter turn swaps the sides, so the image becomes 406.25 by 187.5 to cover the slot once
    // turned. That shape is 2.1667 wide to 1 high and the texture is 1.3333 to 1. The full width
    // is used, and the height is cut to 1.3333 / 2.1667 = 0.6154, centred by starting at (1 -
    // 0.6154) / 2 = 0.1923.
    _controller->ResizeImage(image);
    const auto uv = image.GetComponent<engine::Image>()->UvRect();
    EXPECT_NEAR(uv.x, 0, 1e-4);
    EXPECT_NEAR(uv.y, 0.1923, 1e-4);
    EXPECT_NEAR(uv.width, 1, 1e-4);
    EXPECT_NEAR(uv.height, 0.6154, 1e-4);
    EXPECT_FLOAT_EQ(image.Size().x, 406.25f);
    EXPECT_FLOAT_EQ(image.Size().y, 187.5f);
}

TEST_F(DelayCameraTest, RotationTableForASidewaysMountedCamera) {
    // The expected turns follow a rule: 90 minus the device rotation for a front camera, 270 minus
    // it for a rear one, both taken within 0..360. A front camera at 270 gives 90 - 270 = -180,
    // which is 180. A front camera is also flipped on its y axis.
    struct Case {
        bool front;
        int width, height, deviceRotation;
        float rotation;
        engine::Vec2 scale;
    } cases[] = {
        {true, 1080, 2340, 0, 90, {1, -1}},    {true, 1080, 2340, 180, 270, {1, -1}},
        {true, 2340, 1080, 270, 180, {1, -1}}, {true, 2340, 1080, 90, 0, {1, -1}},
        {false, 1080, 2340, 0, 270, {1, 1}},   {false, 1080, 2340, 180, 90, {1, 1}},
        {false, 2340, 1080, 90, 180, {1, 1}},  {false, 2340, 1080, 270, 0, {1, 1}},
        {true, 2340, 1080, 0, 180, {1, -1}},   // a landscape desktop window counts as turned left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.front << " " << c.width << "x" << c.height << " " << c.deviceRotation);
        Open({{"cam", c.front, {{640, 480, 30}}, platform::CameraMount::Sideways}}, c.width, c.height);
        _app->GetApp().SetDeviceRotation(c.deviceRotation);
        // Called directly after the device rotation is set, so the case does not depend on when
        // the screen would notice the change by itself.
        _controller->ChangeImageRotation();
        auto* live = _app->Find("Canvas/Main/CameraContainer/LiveSlot/CameraImage");
        auto* delayed = _app->Find("Canvas/Main/CameraContainer/DelaySlot/DelayImage");
        // Adding 360 before the remainder makes equal turns compare equal, for example -90 and
        // 270.
        EXPECT_FLOAT_EQ(std::fmod(live->Rotation() + 360.0f, 360.0f), c.rotation);
        EXPECT_EQ(live->Scale().x, c.scale.x);
        EXPECT_EQ(live->Scale().y, c.scale.y);
        // The delayed picture follows while it shows the delayed camera, not a remote one.
        EXPECT_FLOAT_EQ(std::fmod(delayed->Rotation() + 360.0f, 360.0f), c.rotation);
        // Serves as a marker. With the third picture set to RTC the next call must leave it at 0,
        // while the delayed camera's picture would be turned again in the cases that ask for
        // another angle.
        delayed->SetRotation(0);
        _controller->ThridVideoType = ThridVideoType::RTC;
        _controller->ChangeImageRotation();
        EXPECT_FLOAT_EQ(delayed->Rotation(), 0);
    }
}

TEST_F(DelayCameraTest, UprightCamerasShowUnturnedAFrontOneMirrored) {
    struct Case {
        bool front;
        int width, height, deviceRotation;
        engine::Vec2 scale;
    } cases[] = {
        {true, 1080, 2340, 0, {-1, 1}},  {true, 1080, 2340, 180, {-1, 1}}, {true, 2340, 1080, 0, {-1, 1}},
        {true, 2340, 1080, 90, {-1, 1}}, {false, 1080, 2340, 0, {1, 1}},   {false, 2340, 1080, 270, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.front << " " << c.width << "x" << c.height << " " << c.deviceRotation);
        Open({{"webcam", c.front, {{640, 480, 30}}, platform::CameraMount::Upright}}, c.width, c.height);
        _app->GetApp().SetDeviceRotation(c.deviceRotation);
        auto* live = _app->Find("Canvas/Main/CameraContainer/LiveSlot/CameraImage");
        auto* delayed = _app->Find("Canvas/Main/CameraContainer/DelaySlot/DelayImage");
        // An angle no case expects, so the 0 checked below has to be written by
        // ChangeImageRotation and cannot be left over from the opening of the screen.
        live->SetRotation(45);
        _controller->ChangeImageRotation();
        for (auto* image : {live, delayed}) {
            EXPECT_FLOAT_EQ(image->Rotation(), 0);
            EXPECT_EQ(image->Scale().x, c.scale.x);
            EXPECT_EQ(image->Scale().y, c.scale.y);
        }
        // Rotate and Mirror act on top: a quarter turn, then Mirror flips the other axis.
        _controller->Rotate(90);
        EXPECT_FLOAT_EQ(live->Rotation(), 90);
        _controller->Mirror();
        // Mirror flips the axis that lies left to right on the screen, which after a quarter turn
        // is the picture's y axis, and puts the other axis back to 1. From (-1, 1) for a front
        // camera and from (1, 1) for a rear one the result is the same (1, -1).
        EXPECT_EQ(live->Scale().x, 1);
        EXPECT_EQ(live->Scale().y, -1);
        _controller->Rotate(-90);
        _controller->Mirror();  // upright again: the left-right flip toggles
        // With the picture upright again, Mirror works on x and resets y: (1, -1) becomes (-1, 1).
        EXPECT_EQ(live->Scale().x, -1);
        EXPECT_EQ(live->Scale().y, 1);
    }
    // The synthetic camera is an upright, front-facing one.
    OpenSynthetic();
    ASSERT_TRUE(WaitForCamera());
    auto* live = _app->Find("Canvas/Main/CameraContainer/LiveSlot/CameraImage");
    EXPECT_FLOAT_EQ(live->Rotation(), 0);
    EXPECT_EQ(live->Scale().x, -1);
}

TEST_F(DelayCameraTest, ATwoPictureLayoutChosenDuringTheReadyCountdownStartsTheDelayedPicture) {
    OpenSynthetic(390, 844);
    EXPECT_EQ(TextOf(*_app, "Canvas/Main/VideoImageContainer/Loading/Top/Container/ReadyCountDown"), "5");
    // The layout toggles are reachable over the start overlay.
    _app->Tap("Canvas/TopMenuPanel/LayoutContainer/Layoutertical");
    EXPECT_EQ(_controller->layout, static_cast<int>(Layout::Layoutertical));
    // The layout is taken at once, but filling the delay queue waits for the ready countdown. If
    // it began here, the delayed picture's countdown would run behind the start overlay.
    EXPECT_FALSE(_controller->HasEnqueueTask());
    // The two runs bracket the 5 s ready countdown: nothing has started after 4.9 s, and after 5.1
    // s the queue is filling and the delay's own 10 s countdown has begun.
    _app->RunFor(4.9);
    EXPECT_FALSE(_controller->HasEnqueueTask());
    _app->RunFor(0.2);
    EXPECT_TRUE(_controller->isCountDownFinished);
    EXPECT_TRUE(_controller->HasEnqueueTask());
    EXPECT_EQ(TextOf(*_app, "Canvas/Main/CameraContainer/DelaySlot/DelaySecondText"), "10s");
    // Without reference media the loading bar replaces the countdown.
    EXPECT_TRUE(_app->Find("Canvas/Main/VideoImageContainer/Loading/Top/Container/VideoLoading/VideoLoadingBar")->ActiveSelf());
    _app->RunFor(10.2);
    EXPECT_TRUE(_controller->startDisplayDelayImage);
}

// A remote camera's picture in the third slot, as the remote-camera panel puts it there: its own
// texture, turned and flipped, and the third picture's source switched to RTC.
void ShowRemotePicture(DelayCameraController& screen, const std::shared_ptr<engine::Texture>& remote) {
    engine::Node* image = screen.DelayImage.Get();
    image->Get<engine::Image>().SetTexture(remote);
    image->SetScale({-1, 1});
    image->SetRotation(-90);
    image->SetActive(true);
    // Set before the layout is applied below, so that the layout code already finds a remote
    // picture in the slot and does not start the delayed display over it.
    screen.ThridVideoType = ThridVideoType::RTC;
    // The music screen is resized in place instead of being given another layout. Tests on either
    // screen can therefore share this helper.
    if (screen.IsMusic())
        screen.Resize(ResizeReason::CustomResize);
    else
        screen.LayoutChanged(static_cast<int>(Layout::Layoutertical));
}

// Whatever order the user takes, a two-picture layout ends up showing the picture of the delay
// ago: the layout before, during or after the ready countdown, after "+10s", after the other
// two-picture layout, after a remote picture. The test taps the toggles as a person does.
TEST_F(DelayCameraTest, TheDelayedPictureShowsWhateverOrderTheLayoutIsChosenIn) {
    const std::string slot = "Canvas/Main/CameraContainer/DelaySlot/";
    const std::string layouts = "Canvas/TopMenuPanel/LayoutContainer/";
    // An ASSERT inside a lambda leaves the lambda and not the test. The loop below therefore waits
    // for the same condition again under its own ASSERT, which passes at once when the countdown
    // is already over.
    auto countdownOver = [&] { ASSERT_TRUE(_app->RunUntil([&] { return _controller->isCountDownFinished; }, 6)); };
    struct Case {
        const char* what;
        // The table is built before a screen is open. The lambdas capture by reference and so
        // reach _app and _controller through the fixture when they run, which gives them the
        // objects of their own case.
        std::function<void()> run;  // ends with the delayed display filling
        int delay;
    } cases[] = {
        {"chosen during the ready countdown", [&] { _app->Tap(layouts + "Normal"); }, 10},
        {"chosen after the ready countdown",
         [&] {
             countdownOver();
             // In the single-picture layout there is no delayed slot to fill, so the end of the
             // ready countdown alone starts no capture into the queue. Choosing a two-picture
             // layout has to do it.
             EXPECT_FALSE(_controller->HasEnqueueTask());
             _app->Tap(layouts + "Normal");
         },
         10},
        {"side by side after the ready countdown",
         [&] {
             countdownOver();
             _app->RunFor(3);
             _app->Tap(layouts + "Layoutertical");
         },
         10},
        {"+10s in the single-picture layout, then a two-picture one",
         [&] {
             countdownOver();
             _controller->IncreaseDelay();
             _app->RunFor(2);
             // The longer delay is stored but starts nothing while the slot is hidden. The
             // countdown that the next tap starts has to begin at the new 20 and not at 10.
             EXPECT_FALSE(_controller->HasEnqueueTask());
             _app->Tap(layouts + "Normal");
             EXPECT_EQ(TextOf(*_app, slot + "DelaySecondText"), "20s");
         },
         20},
        {"+10s while the two-picture layout fills",
         [&] {
             countdownOver();
             _app->Tap(layouts + "Normal");
             _app->RunFor(4);
             _controller->IncreaseDelay();
             EXPECT_EQ(TextOf(*_app, slot + "DelaySecondText"), "20s");
         },
         20},
        {"a remote picture, then back to the delayed camera",
         [&] {
             countdownOver();
             const auto remote = engine::Texture::Create(64, 48);
             ShowRemotePicture(*_controller, remote);
             _app->RunFor(1);
             // The side-by-side layout is on and the ready countdown is over, yet the queue is not
             // filled, because the slot belongs to the remote picture. The switch back below has
             // to start it.
             EXPECT_FALSE(_controller->HasEnqueueTask());
             // As the remote-camera panel's "延时摄像头" button does it.
             _controller->ThridVideoType = ThridVideoType::Delay;
             _controller->ShowDelayCamera();
             _controller->LayoutChanged(static_cast<int>(Layout::Layoutertical));
         },
         10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Small pictures keep the delay coder quick.
        Open({{platform::SyntheticCamera::DefaultName, true, {{160, 120, 30}, {320, 240, 30}}}}, 390, 844);
        ASSERT_TRUE(WaitForCamera());
        c.run();
        ASSERT_TRUE(_app->RunUntil([&] { return _controller->isCountDownFinished; }, 6));
        ASSERT_TRUE(_controller->HasEnqueueTask());
        // The wait scales with the case's delay. The extra 1.5 s covers a countdown that may lose
        // up to a frame each second, 20 frames for the longer delay.
        ASSERT_TRUE(_app->RunUntil([&] { return _controller->startDisplayDelayImage; }, c.delay + 1.5));
        engine::Node* image = _app->Find(slot + "DelayImage");
        EXPECT_TRUE(image->ActiveInHierarchy());
        EXPECT_FALSE(_app->Find(slot + "DelaySecondText")->ActiveSelf());
        // Compares the texture itself and not its content: after a remote picture the image has to
        // be given the controller's own delayed texture again.
        EXPECT_EQ(image->Get<engine::Image>().GetTexture(), _controller->DelayTexture());
        EXPECT_EQ(_controller->ThridVideoType, ThridVideoType::Delay);

        // Switching between the two-picture layouts and back never restarts the running display.
        _app->Tap(layouts + (_controller->layout == static_cast<int>(Layout::Normal) ? "Layoutertical" : "Normal"));
        _app->Tap(layouts + "AllPortrait");
        _app->Tap(layouts + "Normal");
        EXPECT_TRUE(_controller->startDisplayDelayImage);
        EXPECT_FALSE(_app->Find(slot + "DelaySecondText")->ActiveSelf());

        // What the slot shows is the camera's picture of the delay ago.
        int checked = 0;
        for (int frame = 0; frame < 60; ++frame) {
            _app->Frame();
            const auto& texture = *_controller->DelayTexture();
            const auto delayed = platform::TimePattern::Read(texture.Pixels(), texture.Width(), texture.Height());
            if (!delayed) continue;
            const double behind = _app->Time().RealTime() - *delayed / 1000.0;
            EXPECT_NEAR(behind, c.delay, 0.1);
            ++checked;
        }
        // Frames that could not be read were skipped above, so more than 40 of the 60 must have
        // been measured for the case to count.
        EXPECT_GT(checked, 40);
    }
}

// The layout row and the record-type row are each one choice: a tap on the toggle that is on keeps
// it on, a tap on another moves the choice, and exactly one toggle of a row is on at every moment.
TEST_F(DelayCameraTest, EachToggleRowIsOneChoice) {
    OpenSynthetic(390, 844);
    _app->Frame();
    struct Row {
        std::string path;
        std::vector<std::string> toggles;
    } rows[] = {
        {"Canvas/TopMenuPanel/LayoutContainer/", {"AllPortrait", "Layoutertical", "Normal"}},
        {"Canvas/BottomMenuPanel/Controls/RecordTypeContainer/", {"NoRecord", "RecordScreen", "RecordCamera"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        // Returns the names of the toggles that are on. Comparing the whole list with one name
        // catches both a row with nothing chosen and a row with two choices.
        auto on = [&] {
            std::vector<std::string> names;
            for (const auto& name : row.toggles)
                if (_app->Find(row.path + name)->Get<engine::Toggle>().IsOn()) names.push_back(name);
            return names;
        };
        EXPECT_EQ(on(), std::vector<std::string>{row.toggles[0]});
        // The first is on: tapped again, twice, it stays on.
        for (const std::string& tap : {row.toggles[0], row.toggles[0], row.toggles[2], row.toggles[2], row.toggles[1], row.toggles[0]}) {
            _app->Tap(row.path + tap);
            EXPECT_EQ(on(), std::vector<std::string>{tap}) << "after a tap on " << tap;
        }
    }
    // The tap sequence ends on the first toggle, so the layout is back to the single picture. This
    // shows that the taps reached the controller and did not merely change how the toggles look.
    EXPECT_EQ(_controller->layout, static_cast<int>(Layout::AllPortrait));
    // "不录" tapped while on leaves no recording chosen, so the back button leaves the screen.
    _app->Tap("Canvas/BottomMenuPanel/Controls/RecordTypeContainer/NoRecord");
    _app->Tap("Canvas/TopMenuPanel/BackBtn");
    _app->Frame();
    EXPECT_EQ(_app->Scenes().GetSceneByName(DelayCameraSceneName), nullptr);
}

TEST_F(DelayCameraTest, NoCameraOrOneThatFailsLeavesTheScreenUsable) {
    Open({});
    _app->RunFor(1);
    EXPECT_FALSE(_controller->CameraInit());
    // None of these calls may rely on a selected camera or size. The delay still grows from 10 to
    // 20, since it does not depend on a camera.
    _controller->SwitchCamera();
    _controller->IncreaseDelay();
    _controller->ChangeResolution();
    _app->RunFor(1);
    EXPECT_EQ(_controller->DelayInSeconds(), 20);

    // Listed, but gone when opened: the synthetic camera refuses names it does not list.
    struct Gone final : platform::Camera {
        std::vector<CameraDevice> Devices() override { return {{"gone", true, {{640, 480, 30}}}}; }
        platform::CameraOpenResult Open(const std::string&, int, int, int) override {
            return engine::Failure(engine::ErrorKind::NotFound, "unplugged");
        }
    } gone;
    _services.Camera = &gone;
    // The app is built by hand here because Open would put a synthetic camera back into the
    // services.
    _app = std::make_unique<engine::TestApp>(1080, 2340);
    RegisterScenes(_app->Scenes(), _services);
    _app->LoadScene(DelayCameraSceneName);
    _controller = &_app->Find("Canvas")->Get<DelayCameraController>();
    _app->RunFor(1);
    EXPECT_FALSE(_controller->CameraInit());
    // After the failed opening no capture object may be left, so code that tests the pointer sees
    // that there is no camera.
    EXPECT_EQ(_controller->Capture(), nullptr);
}

TEST_F(DelayCameraTest, ScreensBelowStopDrawingWhileOpen) {
    _app = std::make_unique<engine::TestApp>(1080, 2340);
    _camera = std::make_unique<platform::SyntheticCamera>();
    _services.Camera = _camera.get();
    _services.Codec = &_codec;
    // Stands for the screen below. It has to be loaded before the practice screen, which is why
    // this test does not use Open.
    _app->Scenes().Register("Home", [](engine::Scene& scene) { scene.CreateRoot("Canvas").AddComponent<engine::Canvas>(); });
    RegisterScenes(_app->Scenes(), _services);
    auto& home = _app->LoadScene("Home");
    auto& practice = _app->LoadScene(DelayCameraSceneName);
    _app->Frames(2);  // the start task sets the no-recording toggle after one frame
    EXPECT_FALSE(home.FindRoot("Canvas")->ActiveSelf());
    // Set to something other than portrait, so that the portrait policy checked at the end must
    // come from leaving the screen.
    _app->GetApp().SetOrientation(engine::OrientationPolicy::AutoRotation);
    // Both scenes have a root named "Canvas", so nodes are looked up through their own scene and
    // not through the app.
    auto* back = practice.Find("Canvas/TopMenuPanel/BackBtn");
    ASSERT_NE(back, nullptr);
    // With a recording type chosen the back button does not leave the screen.
    practice.Find("Canvas/BottomMenuPanel/Controls/RecordTypeContainer/RecordCamera")->GetComponent<engine::Toggle>()->SetIsOn(true);
    // Turning one toggle of the row on from code turns the other off, just as a tap does.
    EXPECT_FALSE(practice.Find("Canvas/BottomMenuPanel/Controls/RecordTypeContainer/NoRecord")->GetComponent<engine::Toggle>()->IsOn());
    _app->Tap(engine::TestApp::CenterOf(*back));
    ASSERT_NE(_app->Scenes().GetSceneByName(DelayCameraSceneName), nullptr);
    // Type 0 is no recording. With it the same button, tapped at the same place, now leaves the
    // screen.
    practice.Find("Canvas")->Get<DelayCameraController>().RecordTypeChanged(0);
    _app->Tap(engine::TestApp::CenterOf(*back));
    _app->Frame();
    EXPECT_EQ(_app->Scenes().GetSceneByName(DelayCameraSceneName), nullptr);
    EXPECT_EQ(_app->GetApp().Orientation(), engine::OrientationPolicy::Portrait);
    EXPECT_TRUE(home.FindRoot("Canvas")->ActiveSelf());
}


TEST_F(DelayCameraTest, ARemotePictureStaysInTheThirdSlotUntilTheUserSwitchesBackToTheDelayedCamera) {
    const std::string slot = "Canvas/Main/CameraContainer/DelaySlot/";
    // Opens the list of sizes, gives it a frame, and taps the second row. With the two sizes used
    // below this restarts the camera at 320x240.
    auto pickSecondSize = [&] {
        _controller->ChangeResolution();
        _app->Frame();
        _app->Tap(engine::TestApp::CenterOf(*_app->Find("Canvas/ResolutionPanel/ResolutionItemContainer")->Child(1)));
    };
    struct Case {
        const char* what;
        std::string_view screen;
        // Runs with the camera started; shows the remote picture at the moment the case is about.
        std::function<void(const std::shared_ptr<engine::Texture>&)> run;
    } cases[] = {
        {"the delay countdown ends after the remote picture came", DelayCameraSceneName,
         [&](const auto& remote) {
             _controller->LayoutChanged(static_cast<int>(Layout::Normal));
             _controller->ShowDelayCamera();
             // The remote picture arrives 3 s into the 10 s countdown, and the 8 s that follow
             // take it past its end. The display flag may turn true then, but the slot must not be
             // given the delayed texture.
             _app->RunFor(3);
             ShowRemotePicture(*_controller, remote);
             _app->RunFor(8);
             EXPECT_TRUE(_controller->startDisplayDelayImage);
         }},
        {"the delay grows while the remote picture shows", DelayCameraSceneName,
         [&](const auto& remote) {
             ASSERT_TRUE(_app->RunUntil([&] { return _controller->isCountDownFinished; }, 6));
             ShowRemotePicture(*_controller, remote);
             _controller->IncreaseDelay();
             EXPECT_FALSE(_app->Find(slot + "DelaySecondText")->ActiveSelf());
             // Runs past the whole grown delay, so a countdown started by IncreaseDelay would have
             // ended and replaced the remote picture by now.
             _app->RunFor(20.5);
             // Nothing covers the remote picture; the switch back counts down the grown delay.
             EXPECT_EQ(_controller->DelayInSeconds(), 20);
         }},
        {"the ready countdown ends in a two-picture layout", DelayCameraSceneName,
         [&](const auto& remote) {
             _controller->LayoutChanged(static_cast<int>(Layout::Normal));
             ShowRemotePicture(*_controller, remote);
             ASSERT_TRUE(_app->RunUntil([&] { return _controller->isCountDownFinished; }, 6));
             // The delay countdown runs behind the remote picture without showing its text. The
             // 10.5 s after it let it finish, which is the moment at which it could overwrite the
             // slot.
             EXPECT_TRUE(_controller->HasDelayCountdownTask());
             _app->RunFor(10.5);
         }},
        {"the camera restarts at a new size", DelayCameraSceneName,
         [&](const auto& remote) {
             ShowRemotePicture(*_controller, remote);
             const auto oldDelayTexture = _controller->DelayTexture();
             pickSecondSize();
             // A different delayed texture is the sign that the camera has restarted at the new
             // size. The checks after it would otherwise look at the state before the restart.
             ASSERT_TRUE(_app->RunUntil([&] { return _controller->DelayTexture() != oldDelayTexture; }, 2));
             EXPECT_FALSE(_controller->HasDelayCountdownTask());
         }},
        {"the display turns", DelayCameraSceneName,
         [&](const auto& remote) {
             ShowRemotePicture(*_controller, remote);
             _app->GetApp().SetDisplaySize(2340, 1080);
             _app->Frames(2);
             // A turned display recomputes the angle of the camera pictures. The remote picture
             // brought its own turn and flip, which have to survive both the resize and this
             // direct call.
             _controller->ChangeImageRotation();
         }},
        {"the music screen's camera restarts after the ready countdown", DelayCameraAudioSceneName,
         [&](const auto& remote) {
             ASSERT_TRUE(_app->RunUntil([&] { return _controller->isCountDownFinished; }, 6));
             ShowRemotePicture(*_controller, remote);
             const auto oldDelayTexture = _controller->DelayTexture();
             pickSecondSize();
             ASSERT_TRUE(_app->RunUntil([&] { return _controller->DelayTexture() != oldDelayTexture; }, 2));
             // The music screen starts the delayed display again whatever the third picture shows.
             EXPECT_TRUE(_controller->HasDelayCountdownTask());
             _app->RunFor(10.5);
             EXPECT_TRUE(_controller->startDisplayDelayImage);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Small pictures keep the delay coder quick.
        Open({{platform::SyntheticCamera::DefaultName, true, {{160, 120, 30}, {320, 240, 30}}}}, 1080, 2340, c.screen);
        ASSERT_TRUE(WaitForCamera());
        const auto remote = engine::Texture::Create(64, 48);
        c.run(remote);
        engine::Node* image = _app->Find(slot + "DelayImage");
        EXPECT_EQ(_controller->ThridVideoType, ThridVideoType::RTC);
        // Whatever the case did, the slot has to hold the very texture the remote side put there,
        // visible and with no countdown text over it.
        EXPECT_EQ(image->Get<engine::Image>().GetTexture(), remote);
        EXPECT_TRUE(image->ActiveSelf());
        EXPECT_FALSE(_app->Find(slot + "DelaySecondText")->ActiveSelf());
        EXPECT_FLOAT_EQ(image->Rotation(), 270);  // -90, kept within 0..360
        EXPECT_EQ(image->Scale(), (engine::Vec2{-1, 1}));

        // The panel's switch back to the delayed camera counts down and then shows the delayed
        // texture, turned like the live picture (the synthetic camera is an upright front one).
        _controller->ThridVideoType = ThridVideoType::Delay;
        _controller->ShowDelayCamera();
        EXPECT_TRUE(_app->Find(slot + "DelaySecondText")->ActiveSelf());
        EXPECT_FALSE(image->ActiveSelf());
        // The limit uses the current delay, because the case that pressed for more delay now
        // counts down 20 s and the others 10 s.
        ASSERT_TRUE(_app->RunUntil([&] { return _controller->startDisplayDelayImage; }, _controller->DelayInSeconds() + 1));
        EXPECT_EQ(image->Get<engine::Image>().GetTexture(), _controller->DelayTexture());
        EXPECT_TRUE(image->ActiveSelf());
        // The remote picture was turned to 270, so 0 proves that the live picture's turn was
        // applied again. The scale cannot show this, since both pictures use (-1, 1).
        EXPECT_FLOAT_EQ(image->Rotation(), 0);
        EXPECT_EQ(image->Scale(), (engine::Vec2{-1, 1}));
    }
}

TEST_F(DelayCameraTest, TheRemoteButtonShowsThePanelsPageOfChoicesAgain) {
    OpenSynthetic(390, 844);
    // The remote-camera panel's page of choices, which it hides when a remote picture arrives.
    engine::Node& content = *_app->Find("Canvas/RTCCameraSelect/Content");
    engine::Node& page = content.AddChild("SelectPage");
    page.AddComponent<engine::LayoutElement>().SetPreferredSize(288, 372);
    engine::Node* panel = _app->Find("Canvas/RTCCameraSelect");
    EXPECT_FALSE(panel->ActiveSelf());
    _app->Tap("Canvas/TopMenuPanel/AddBtn");
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_TRUE(page.ActiveInHierarchy());
    EXPECT_TRUE(content.Get<engine::HVLayoutGroup>().IsVertical());
    // Puts the panel in the state it has after a remote picture arrived: open, but with its page
    // of choices hidden. The second tap has to show the page even though the panel itself is
    // already active.
    page.SetActive(false);
    _app->Tap("Canvas/TopMenuPanel/AddBtn");
    EXPECT_TRUE(page.ActiveInHierarchy());
    // In landscape the page's group lays the choices out in a row.
    _app->GetApp().SetDisplaySize(844, 390);
    _app->Frame();
    page.SetActive(false);
    // Called directly instead of through the button, after the display has turned. The page is
    // shown again, and the group's direction follows the landscape shape.
    _controller->ShowRemoteCameraPanel();
    EXPECT_TRUE(page.ActiveInHierarchy());
    EXPECT_FALSE(content.Get<engine::HVLayoutGroup>().IsVertical());
}

TEST_F(DelayCameraTest, TheSystemBackKeyGoesBackOnTheFrontPracticeScreenOnly) {
    for (std::string_view screen : {DelayCameraSceneName, DelayCameraAudioSceneName}) {
        SCOPED_TRACE(screen);
        _app = std::make_unique<engine::TestApp>(390, 844);
        _camera = std::make_unique<platform::SyntheticCamera>();
        _services.Camera = _camera.get();
        _services.Codec = &_codec;
        auto canvasOnly = [](engine::Scene& scene) { scene.CreateRoot("Canvas").AddComponent<engine::Canvas>(); };
        _app->Scenes().Register("Home", canvasOnly);
        _app->Scenes().Register("Alert", canvasOnly);
        RegisterScenes(_app->Scenes(), _services);
        auto& home = _app->LoadScene("Home");
        // Counted before the practice screen exists. The same number after it closes shows that
        // the screen took its listener away with it.
        const auto listenersBefore = _app->Events().OnBack.ListenerCount();
        auto& practice = _app->LoadScene(screen);
        _app->Frames(2);  // the start task sets the no-recording toggle after one frame
        // Also a marker: the back action turns the policy to portrait, so a policy still on
        // auto-rotation shows that the action has not run.
        _app->GetApp().SetOrientation(engine::OrientationPolicy::AutoRotation);

        // A screen over the practice screen takes the key; the practice screen stays.
        _app->LoadScene("Alert");
        _app->PressBack();
        _app->Frame();
        EXPECT_NE(_app->Scenes().GetSceneByName(screen), nullptr);
        EXPECT_EQ(_app->GetApp().Orientation(), engine::OrientationPolicy::AutoRotation);
        // With the alert gone the practice screen is in front again, and the next presses are
        // meant for it.
        _app->UnloadScene("Alert");

        // In front, with a recording type chosen, the key runs the back button's rule: no leaving.
        practice.Find("Canvas/BottomMenuPanel/Controls/RecordTypeContainer/RecordCamera")->Get<engine::Toggle>().SetIsOn(true);
        _app->PressBack();
        _app->Frame();
        EXPECT_NE(_app->Scenes().GetSceneByName(screen), nullptr);
        practice.Find("Canvas")->Get<DelayCameraController>().RecordTypeChanged(0);

        // Two presses in one frame close the screen once, turn the display to portrait and show
        // the screen below again; the closed screen no longer listens.
        _app->Events().KeyDown(engine::Key::Back);
        _app->PressBack();
        _app->Frame();
        EXPECT_EQ(_app->Scenes().GetSceneByName(screen), nullptr);
        EXPECT_EQ(_app->Scenes().GetSceneByName("Home"), &home);
        EXPECT_EQ(_app->GetApp().Orientation(), engine::OrientationPolicy::Portrait);
        EXPECT_TRUE(home.FindRoot("Canvas")->ActiveSelf());
        EXPECT_EQ(_app->Events().OnBack.ListenerCount(), listenersBefore);
        // With the practice screen gone, another press finds no listener of it and leaves Home
        // loaded.
        _app->PressBack();
        EXPECT_EQ(_app->Scenes().GetSceneByName("Home"), &home);
    }
}

}  // namespace
}  // namespace practice
