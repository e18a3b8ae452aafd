// The screen recorder on the real renderer: frames drawn into an offscreen target reach the file
// through the renderer's frame listener, which is set only while recording.

#include <gtest/gtest.h>

#include "RecordedMedia.h"
#include "RecorderTestSupport.h"
#include "platform/gst/recorder/GstScreenRecorder.h"
#include "render/RenderFixture.h"

namespace {

class ScreenRecorderOnRenderer : public rendertest::RenderFixture {};

TEST_F(ScreenRecorderOnRenderer, RecordsTheFramesAsDrawn) {
    recorder_test::TempFolder folder;
    platform::GstRecorderOptions options;
    options.Folder = folder.Path();
    options.Audio = platform::RecorderAudio::None;
    // Room for more than the 20 frames drawn below, so the queue limit cannot cost a picture that
    // the exact count needs.
    options.MaxQueuedFrames = 64;
    int framesSeen = 0;
    // The recorder passes a sink when it wants frames and an empty one when it no longer does; the
    // renderer's listener is set and cleared to match.
    platform::GstScreenRecorder recorder(options, [&](platform::GstScreenRecorder::FrameSink sink) {
        if (!sink) {
            renderer->SetFrameListener({});
            return;
        }
        // The listener outlives this call, so it keeps its own copy of the sink. framesSeen is
        // declared before the recorder and therefore outlives it.
        renderer->SetFrameListener([sink, &framesSeen](const render::RgbaImage& frame) {
            ++framesSeen;
            sink(frame.Width, frame.Height, frame.Pixels.data(), 0);
        });
    });
    recorder.SetRealTime(false);
    recorder_test::NotificationLog log(recorder);
    Load("Screen", [](engine::Scene& s) {
        engine::Node& canvas = MakeCanvas(s, 0, engine::Color::Rgb(220, 30, 30));
        Place(canvas, "Right", 100, 0, 100, 100).AddComponent<engine::Image>().SetColor(engine::Color::Rgb(30, 30, 220));
    });
    EXPECT_EQ(framesSeen, 0) << "no read-back before the recording starts";
    ASSERT_TRUE(recorder.Start());
    for (int i = 0; i < 20; ++i) {
        Frame();
        recorder.Update();
    }
    recorder.Stop(false, false);
    // These frames are drawn with the listener removed, so the counter has to stay at 20.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(framesSeen, 20) << "no read-back after the stop";
    // Stop does not wait for the file; the recorder needs further updates until the completed
    // notification arrives, and only then is the file inspected.
    ASSERT_TRUE(recorder_test::PumpUntil(recorder, [&] { return log.Completed(); }));

    const std::string path = recorder.CurrentFile()->FinalPath();
    EXPECT_EQ(recorder_test::RecordedMedia::Inspect(path).DecodedPictures, 20);
    int width = 0, height = 0;
    const auto picture = recorder_test::RecordedMedia::FirstPicture(path, width, height);
    ASSERT_EQ(width, Width);
    ASSERT_EQ(height, Height);
    // Pixels are stored row by row, four bytes each: in a picture 200 wide, (160, 50) starts at
    // (50 * 200 + 160) * 4 = 40640.
    const auto at = [&](int x, int y) { return picture.data() + (static_cast<std::size_t>(y) * width + x) * 4; };
    // Red on the left, blue on the right, within what H.264 changes.
    EXPECT_GT(at(40, 50)[0], 180);
    // x = 40 lies on the canvas colour and x = 160 inside the blue node, which covers 100 to 199.
    // Both are far from the edge, where compression blends the colours; the limits leave 40 to 50
    // levels around the drawn 220 and 30.
    EXPECT_LT(at(40, 50)[2], 80);
    EXPECT_LT(at(160, 50)[0], 80);
    EXPECT_GT(at(160, 50)[2], 180);
}

}  // namespace
