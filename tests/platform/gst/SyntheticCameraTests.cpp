/*
 * Checks the synthetic camera from its device list through opening to its pictures, and the number
 * pattern that can be read back out of a picture. Captures are driven by hand: each Update gets a
 * frame number and a time, and the test then looks at the size, the pixels or whether that call
 * brought a new picture. Because the test supplies the times, two runs can be compared byte for
 * byte. The pattern tests write a number into RGBA buffers and read it back, with noise and with
 * buffers that cannot carry it.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/Clock.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/camera/SyntheticPicture.h"
#include "platform/camera/TimePattern.h"

namespace platform {
namespace {

TEST(SyntheticCamera, ListsOneFrontCameraWithThreeSizes) {
    SyntheticCamera camera;
    auto devices = camera.Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].IsFrontFacing);
    const std::vector<CameraResolution> expected{{640, 480, 30}, {1280, 720, 30}, {1920, 1080, 30}};
    EXPECT_EQ(devices[0].Resolutions, expected);
    EXPECT_FALSE(camera.Open("other", 640, 480, 30));

    // An unlisted size gets the listed one closest in area.
    auto capture = camera.Open(SyntheticCamera::DefaultName, 2560, 1440, 30);
    ASSERT_TRUE(capture);
    capture.Value()->Update(1, 0);
    // 2560x1440 is 3,686,400 pixels; 1920x1080 with 2,073,600 is nearer than 1280x720 with
    // 921,600.
    EXPECT_EQ(capture.Value()->Width(), 1920);
    EXPECT_EQ(capture.Value()->Height(), 1080);
}

// The refusals tell their kind: an unlisted name is a camera that is not there, a size of zero
// (possible only on a device that lists no sizes, which takes the size asked) is a bad request.
TEST(SyntheticCamera, RefusalsCarryTheirKind) {
    SyntheticCamera camera({{"bare", false, {}}});
    struct Case {
        const char* Name;
        int Width;
        int Height;
        bool Opens;
        // Compared only when the open is refused; in the row that opens it is a filler.
        engine::ErrorKind Kind;
    };
    const Case cases[] = {
        {"bare", 320, 240, true, engine::ErrorKind::Failed},
        {"other", 320, 240, false, engine::ErrorKind::NotFound},
        {"bare", 0, 240, false, engine::ErrorKind::Invalid},
        {"bare", 320, -1, false, engine::ErrorKind::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.Width) + "x" + std::to_string(c.Height));
        auto opened = camera.Open(c.Name, c.Width, c.Height, 30);
        EXPECT_EQ(static_cast<bool>(opened), c.Opens) << opened.Error();
        if (opened) {
            opened.Value()->Update(1, 0);
            EXPECT_EQ(opened.Value()->Width(), c.Width);
            continue;
        }
        EXPECT_EQ(opened.Kind(), c.Kind) << opened.Error();
        EXPECT_FALSE(opened.Error().empty());
    }
}

TEST(SyntheticCamera, FollowsTheClockAndIsDeterministic) {
    SyntheticCamera camera;
    auto run = [&] {
        // Each run has its own clock and capture, so equal results show that nothing carries over
        // from the run before.
        engine::ManualClock clock;
        auto capture = std::move(camera.Open(SyntheticCamera::DefaultName, 640, 480, 30).Value());
        std::vector<std::vector<std::uint8_t>> pictures;
        std::vector<bool> updated;
        std::uint64_t frame = 0;
        // 60 fps frames: every second frame brings a new 30 fps picture.
        for (int i = 0; i < 8; ++i) {
            capture->Update(++frame, clock.Now());
            updated.push_back(capture->DidUpdateThisFrame());
            // Copies the pixels, so a later Update cannot change what was stored.
            pictures.push_back(*capture->Picture().Rgba);
            // Pictures are due every 1/30 s: the steps at 0 and 2/60 bring one, the step at 1/60
            // falls between them.
            clock.Advance(1.0 / 60);
        }
        return std::make_pair(pictures, updated);
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first.first, second.first);
    const std::vector<bool> expectedUpdates{true, false, true, false, true, false, true, false};
    EXPECT_EQ(first.second, expectedUpdates);
    // Pictures differ from one capture to the next (motion and noise).
    EXPECT_NE(first.first[0], first.first[2]);

    auto capture = std::move(camera.Open(SyntheticCamera::DefaultName, 1280, 720, 30).Value());
    capture->Update(1, 12.3456);
    // The time is taken back to the start of its picture: 12.3456 x 30 = 370.368, so picture 370,
    // at 12.3333 s. The pattern carries the same time in whole milliseconds, 12333.
    EXPECT_NEAR(capture->Picture().CaptureTime, 370.0 / 30, 1e-9);
    EXPECT_EQ(TimePattern::Read(*capture->Picture().Rgba, 1280, 720), 12333u);
    capture->Stop();
    // More than seven seconds later a running capture would be due a new picture; a stopped one
    // brings none.
    capture->Update(2, 20);
    EXPECT_FALSE(capture->DidUpdateThisFrame());
    EXPECT_FALSE(capture->IsPlaying());
}

TEST(TimePattern, RoundTripsThroughNoiseAndRejectsPicturesWithoutIt) {
    // The fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 12);
    for (int width : {640, 1280, 1920}) {
        const int height = width * 9 / 16;
        // No bits set, one bit, a mixture and all 32 bits.
        for (std::uint32_t value : {0u, 1u, 123456789u, 0xFFFFFFFFu}) {
            std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 90);
            TimePattern::Write(rgba, width, height, value);
            // The clamp comes before the cast because converting a double outside 0 to 255 to a
            // byte is undefined: 250 plus 10 is stored as 255.
            for (auto& byte : rgba) byte = static_cast<std::uint8_t>(std::clamp(byte + noise(random), 0.0, 255.0));
            EXPECT_EQ(TimePattern::Read(rgba, width, height), value) << width;
        }
    }
    std::vector<std::uint8_t> plain(640 * 480 * 4, 200);
    EXPECT_EQ(TimePattern::Read(plain, 640, 480), std::nullopt);
    std::vector<std::uint8_t> tiny(40 * 30 * 4, 0);
    // Write has to cope with a picture this small; the value 5 does not come back from it.
    TimePattern::Write(tiny, 40, 30, 5);
    EXPECT_EQ(TimePattern::Read(tiny, 40, 30), std::nullopt);
    EXPECT_EQ(TimePattern::Read(plain, 640, 481), std::nullopt);  // buffer smaller than the size
}

}  // namespace
}  // namespace platform
