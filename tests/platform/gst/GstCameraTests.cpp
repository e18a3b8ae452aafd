// The GStreamer camera path with test sources standing in for a device: the same capsfilter,
// decoder, conversion and appsink a webcam goes through; and the device monitor's reports of
// cameras plugged in, changed and unplugged, from a device provider the test registers.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/camera/SyntheticCamera.h"
#include "platform/gst/CameraSelection.h"
#include "platform/gst/GstCamera.h"
#include "platform/gst/GstCameraCapture.h"

namespace platform {
namespace {

// A device provider of the test's own, standing in for the V4L2 or PipeWire one on a machine
// without webcams: it starts at once and lists the cameras the test adds through GStreamer's
// provider calls, which post the same bus messages a plugged-in webcam causes.
struct TestCameraProvider {
    GstDeviceProvider parent;
};
struct TestCameraProviderClass {
    GstDeviceProviderClass parent_class;
};
G_DEFINE_TYPE(TestCameraProvider, test_camera_provider, GST_TYPE_DEVICE_PROVIDER)
void test_camera_provider_init(TestCameraProvider*) {}
void test_camera_provider_class_init(TestCameraProviderClass* klass) {
    auto* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = [](GstDeviceProvider*) -> GList* { return nullptr; };
    provider->start = [](GstDeviceProvider*) -> gboolean { return TRUE; };
    provider->stop = [](GstDeviceProvider*) {};
    gst_device_provider_class_set_static_metadata(provider, "Test cameras", "Video/Source", "Cameras a test plugs in", "Stepback");
}

// A camera of the test provider; it opens as a test source.
struct TestCameraDevice {
    GstDevice parent;
};
struct TestCameraDeviceClass {
    GstDeviceClass parent_class;
};
G_DEFINE_TYPE(TestCameraDevice, test_camera_device, GST_TYPE_DEVICE)
void test_camera_device_init(TestCameraDevice*) {}
void test_camera_device_class_init(TestCameraDeviceClass* klass) {
    GST_DEVICE_CLASS(klass)->create_element = [](GstDevice*, const gchar* name) {
        return gst_element_factory_make("videotestsrc", name);
    };
}

constexpr const char* TestProviderName = "stepbacktestcameras";

// A new camera of the test provider (a floating reference, as the provider calls take it).
GstDevice* MakeTestCamera(const char* name, const char* caps) {
    GstCaps* parsed = gst_caps_from_string(caps);
    auto* device = static_cast<GstDevice*>(g_object_new(test_camera_device_get_type(), "display-name", name,
                                                        "device-class", "Video/Source", "caps", parsed, nullptr));
    gst_caps_unref(parsed);
    return device;
}

class GstCameraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    // Calls Update once per "frame" until a picture arrives or five seconds pass.
    static bool WaitForPicture(CameraCapture& capture, std::uint64_t& frame) {
        for (int i = 0; i < 500; ++i) {
            capture.Update(++frame, i * 0.01);
            if (capture.DidUpdateThisFrame()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(GstCameraTest, RawAndJpegSourcesDeliverRgbaPicturesOfTheAskedSize) {
    struct Case {
        const char* source;
        GstCameraCapture::Request request;
    } cases[] = {
        {"videotestsrc is-live=true pattern=ball", {320, 240, 30, false}},
        {"videotestsrc is-live=true ! video/x-raw,width=640,height=480 ! jpegenc", {640, 480, 30, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto opened = GstCameraCapture::StartDescription(c.source, c.request, "test");
        ASSERT_TRUE(opened) << opened.Error();
        auto& capture = *opened.Value();
        EXPECT_TRUE(capture.IsPlaying());
        EXPECT_EQ(capture.Picture().Rgba, nullptr);
        std::uint64_t frame = 0;
        ASSERT_TRUE(WaitForPicture(capture, frame));
        EXPECT_EQ(capture.Width(), c.request.Width);
        EXPECT_EQ(capture.Height(), c.request.Height);
        ASSERT_NE(capture.Picture().Rgba, nullptr);
        EXPECT_EQ(capture.Picture().Rgba->size(), static_cast<std::size_t>(c.request.Width) * c.request.Height * 4);
        EXPECT_EQ((*capture.Picture().Rgba)[3], 255);
        const auto count = capture.PictureCount();
        // A second Update within the same frame takes nothing new.
        capture.Update(frame, 99);
        EXPECT_TRUE(capture.DidUpdateThisFrame());
        EXPECT_EQ(capture.PictureCount(), count);
        capture.Stop();
        EXPECT_FALSE(capture.IsPlaying());
        capture.Update(frame + 1, 100);
        EXPECT_FALSE(capture.DidUpdateThisFrame());
        capture.Stop();  // twice is fine
    }
}

TEST_F(GstCameraTest, FailuresAreReportedNotFatal) {
    // A source that cannot open its device fails to start, as a missing or busy camera does.
    auto missing = GstCameraCapture::StartDescription("filesrc location=/nonexistent/camera ! jpegparse", {320, 240, 30, true}, "gone");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.Error().find("gone"), std::string::npos);
    EXPECT_EQ(missing.Kind(), engine::ErrorKind::Busy) << missing.Error();

    auto bad = GstCameraCapture::StartDescription("no-such-element-anywhere", {}, "bad");
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.Kind(), engine::ErrorKind::Invalid) << bad.Error();

    // A source that ends (an unplugged camera) stops the capture; the last picture stays.
    auto ending = GstCameraCapture::StartDescription("videotestsrc num-buffers=3", {160, 120, 0, false}, "ending");
    ASSERT_TRUE(ending) << ending.Error();
    std::uint64_t frame = 0;
    for (int i = 0; i < 500 && ending.Value()->IsPlaying(); ++i) {
        ending.Value()->Update(++frame, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(ending.Value()->IsPlaying());

    // A device that is not connected is told apart from one that would not start.
    GstCamera camera;
    auto absent = camera.Open("no such camera", 640, 480, 30);
    EXPECT_FALSE(absent);
    EXPECT_EQ(absent.Kind(), engine::ErrorKind::NotFound) << absent.Error();
    EXPECT_NE(absent.Error().find("no such camera"), std::string::npos);
}

TEST_F(GstCameraTest, ResolutionsComeFromRawAndJpegCapsInOrder) {
    GstCaps* caps = gst_caps_from_string(
        "video/x-raw,format=YUY2,width=640,height=480,framerate={30/1,15/1};"
        "image/jpeg,width=1280,height=720,framerate=30/1;"
        "video/x-raw,format=YUY2,width=640,height=480,framerate=60/1;"
        "image/jpeg,width=320,height=240,framerate=[5/1,25/1];"
        "video/x-raw,width=[1,100],height=[1,100];"
        "audio/x-raw,rate=48000");
    ASSERT_NE(caps, nullptr);
    const auto resolutions = GstCamera::ResolutionsFromCaps(caps);
    const std::vector<CameraResolution> expected{{640, 480, 60}, {1280, 720, 30}, {320, 240, 25}};
    EXPECT_EQ(resolutions, expected);

    struct Case {
        int width, height, rate;
        GstCamera::Choice expected;
    } cases[] = {
        {640, 480, 15, {640, 480, 15, false}},    // raw offered at that rate
        {1280, 720, 30, {1280, 720, 30, true}},   // only MJPEG offers the size
        {1280, 720, 60, {1280, 720, 0, true}},    // size without the rate: any rate
        {320, 240, 20, {320, 240, 20, true}},     // rate inside a range
        {1920, 1080, 30, {0, 0, 0, false}},       // not offered: whatever the device gives
    };
    for (const auto& c : cases) {
        const auto choice = GstCamera::ChooseCaps(caps, c.width, c.height, c.rate);
        EXPECT_EQ(choice.Width, c.expected.Width) << c.width << "x" << c.height << "@" << c.rate;
        EXPECT_EQ(choice.Height, c.expected.Height);
        EXPECT_EQ(choice.RefreshRate, c.expected.RefreshRate) << c.width << "x" << c.height << "@" << c.rate;
        EXPECT_EQ(choice.Jpeg, c.expected.Jpeg) << c.width << "x" << c.height << "@" << c.rate;
    }
    gst_caps_unref(caps);
}

TEST_F(GstCameraTest, CamerasPluggedInChangedAndUnpluggedAreCountedThroughTheContextAndListed) {
    ASSERT_TRUE(gst_device_provider_register(nullptr, TestProviderName, GST_RANK_PRIMARY, test_camera_provider_get_type()));
    GMainContext* context = g_main_context_new();
    {
        GstCamera camera({}, context);
        ASSERT_TRUE(camera.IsMonitoring());
        auto pump = [&] {
            while (g_main_context_iteration(context, FALSE)) {
            }
        };
        // Waits (pumping the context) until the version moves past `from`.
        auto versionAfter = [&](std::uint64_t from) {
            for (int i = 0; i < 2000 && camera.DeviceListVersion() == from; ++i) {
                pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return camera.DeviceListVersion();
        };
        auto listed = [&]() -> std::optional<CameraDevice> {
            for (auto& device : camera.Devices())
                if (device.Name == "Test Webcam") return device;
            return std::nullopt;
        };
        pump();  // whatever the machine's own providers reported while starting
        GstDeviceProvider* provider = gst_device_provider_factory_get_by_name(TestProviderName);
        ASSERT_NE(provider, nullptr);
        EXPECT_FALSE(listed());

        GstDevice* webcam = MakeTestCamera("Test Webcam", "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1");
        gst_object_ref(webcam);  // ours, besides the provider's
        const auto beforeAdd = camera.DeviceListVersion();
        gst_device_provider_device_add(provider, webcam);
        // The message waits on the monitor's bus for the context's thread.
        EXPECT_EQ(camera.DeviceListVersion(), beforeAdd);
        const auto added = versionAfter(beforeAdd);
        EXPECT_GT(added, beforeAdd);
        auto device = listed();
        ASSERT_TRUE(device);
        EXPECT_TRUE(device->IsFrontFacing);
        EXPECT_EQ(device->Resolutions, (std::vector<CameraResolution>{{640, 480, 30}}));
        // It opens through the running monitor.
        auto opened = camera.Open("Test Webcam", 640, 480, 30);
        ASSERT_TRUE(opened) << opened.Error();
        std::uint64_t frame = 0;
        ASSERT_TRUE(WaitForPicture(*opened.Value(), frame));
        EXPECT_EQ(opened.Value()->Width(), 640);
        opened.Value()->Stop();

        // The camera now reports another size: changed in place.
        GstDevice* changed = MakeTestCamera("Test Webcam", "video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1");
        gst_object_ref(changed);
        gst_device_provider_device_changed(provider, changed, webcam);
        const auto afterChange = versionAfter(added);
        EXPECT_GT(afterChange, added);
        device = listed();
        ASSERT_TRUE(device);
        EXPECT_EQ(device->Resolutions, (std::vector<CameraResolution>{{1280, 720, 30}}));

        // Unplugged: counted, and no longer listed.
        gst_device_provider_device_remove(provider, changed);
        EXPECT_GT(versionAfter(afterChange), afterChange);
        EXPECT_FALSE(listed());
        gst_object_unref(changed);
        gst_object_unref(webcam);
        gst_object_unref(provider);
    }
    // The camera's watch left the context with it: nothing of it is dispatched any longer.
    EXPECT_FALSE(g_main_context_pending(context));
    g_main_context_unref(context);
}

TEST_F(GstCameraTest, AutoUsesTheMachinesCamerasAndFallsBackWhenThereAreNone) {
    // An empty "system" stands for a machine without a camera.
    auto fallback = CreateFallbackCamera(std::make_unique<SyntheticCamera>(std::vector<CameraDevice>{}),
                                         std::make_unique<SyntheticCamera>());
    auto devices = fallback->Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Name, SyntheticCamera::DefaultName);
    EXPECT_TRUE(devices[0].IsFrontFacing);
    EXPECT_TRUE(fallback->Open(SyntheticCamera::DefaultName, 640, 480, 30));

    auto withCamera = CreateFallbackCamera(
        std::make_unique<SyntheticCamera>(std::vector<CameraDevice>{{"Webcam", true, {{320, 240, 30}}}}),
        std::make_unique<SyntheticCamera>());
    devices = withCamera->Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Name, "Webcam");
    EXPECT_FALSE(withCamera->Open(SyntheticCamera::DefaultName, 640, 480, 30));

    // A named camera is the only one listed while it is connected.
    std::vector<CameraDevice> two{{"Left", true, {}}, {"Right", false, {}}};
    auto named = CreateNamedCamera(std::make_unique<SyntheticCamera>(two), "Right");
    ASSERT_EQ(named->Devices().size(), 1u);
    EXPECT_EQ(named->Devices()[0].Name, "Right");
    auto missing = CreateNamedCamera(std::make_unique<SyntheticCamera>(two), "Gone");
    EXPECT_EQ(missing->Devices().size(), 2u);

    auto synthetic = CreateCamera({"synthetic", {}});
    ASSERT_EQ(synthetic->Devices().size(), 1u);
    EXPECT_EQ(synthetic->Devices()[0].Name, SyntheticCamera::DefaultName);
}

}  // namespace
}  // namespace platform
