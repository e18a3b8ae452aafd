// The GStreamer recorders with real encoders and generated pictures: files that play, the two stop
// flags, the notifications and their handle, a slow encoder that must not hold up the main thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "RecordedMedia.h"
#include "RecorderTestSupport.h"
#include "TestPictures.h"
#include "platform/MediaGallery.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/gst/GstCameraCapture.h"
#include "platform/gst/recorder/GstCameraRecorder.h"
#include "platform/gst/recorder/GstScreenRecorder.h"
#include "platform/gst/recorder/MicrophoneProbe.h"

using namespace recorder_test;
using platform::RecorderAudio;

namespace {

platform::GstRecorderOptions Options(const TempFolder& folder, RecorderAudio audio = RecorderAudio::None) {
    platform::GstRecorderOptions options;
    options.Folder = folder.Path();
    options.Audio = audio;
    return options;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs `push` until the recorder takes the picture: a drop (the encoder is behind) is retried a
// moment later, so a test can hand over an exact number of pictures as fast as they are encoded.
void PushTaken(platform::Recorder& recorder, const std::function<void()>& push) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
        // The dropped count is the only sign looked at: a push that leaves it unchanged ends the
        // loop. The limit of 2000 tries with 5 ms pauses gives a stuck encoder at least ten
        // seconds.
        const auto dropped = recorder.DroppedFrames();
        push();
        recorder.Update();
        if (recorder.DroppedFrames() == dropped) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // FAIL leaves only this helper; the calling test goes on and fails again at its own checks.
    FAIL() << "the recorder never took the picture";
}

// Hands `count` moving-bar pictures to the recorder as fast as it takes them.
void PushPictures(platform::ScreenRecorder& recorder, int width, int height, int count, int first = 0) {
    // The index drives the bar's position, so a second call can carry on the movement: first 15
    // and count 15 draw pictures 15 to 29.
    for (int i = first; i < first + count; ++i) {
        const auto pixels = MovingBar(width, height, i);
        PushTaken(recorder, [&] { recorder.PushFrame(width, height, pixels.data()); });
    }
}

// A failed ASSERT here returns from the helper alone. It keeps the remaining checks from running
// on a file that could not be read.
void ExpectPlayableH264(const RecordedMedia& media, int width, int height) {
    ASSERT_TRUE(media.Discovered) << media.Error;
    EXPECT_EQ(media.VideoCodec, "video/x-h264");
    EXPECT_EQ(media.Width, width);
    EXPECT_EQ(media.Height, height);
    // 4:4:4 profiles are what x264 makes from RGB input without I420 caps: most players refuse them.
    EXPECT_EQ(media.Profile.find("4:4:4"), std::string::npos) << media.Profile;
    EXPECT_GT(media.DecodedPictures, 0);
}

// The mean brightness (0..255) of a rectangle of a packed RGBA picture.
double MeanBrightness(const std::vector<std::uint8_t>& rgba, int width, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Four bytes per pixel without row padding: at width 640 the pixel (2, 1) starts at
            // byte (640 + 2) * 4 = 2568. The alpha byte is left out of the mean.
            const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            sum += (p[0] + p[1] + p[2]) / 3.0;
        }
    // x1 and y1 are exclusive. An empty rectangle would divide by zero, so callers first assert
    // that a bar is wide enough.
    return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
}

// Keeps each reported path in order, so a test can tell one report from none or two. It must
// outlive the recorder, which is given only its address.
struct CountingGallery : platform::MediaGallery {
    std::vector<std::string> Changed;
    void FileChanged(const std::string& path) override { Changed.push_back(path); }
};

}  // namespace

// Each case runs the whole path: set up, record for the given time, stop, wait for the completed
// notification, then read the finished file back. Screen cases push pictures themselves, while
// camera cases only step the capture and let the recorder fetch them.
TEST(GstRecorder, RecordingsPlayInTheDiscovererWithTheirLengthSizeAndSound) {
    struct Case {
        const char* name;
        bool camera;
        bool realTime;
        RecorderAudio audio;
        double seconds;
    };
    const Case cases[] = {
        {"screen, one frame per picture, no sound", false, false, RecorderAudio::None, 3},
        {"screen, real time with the test tone", false, true, RecorderAudio::TestTone, 2},
        {"camera capture, real time", true, true, RecorderAudio::None, 2},
        {"camera capture, real time with the test tone", true, true, RecorderAudio::TestTone, 2},
        {"screen, real time with the microphone if the machine has one", false, true, RecorderAudio::Microphone, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::unique_ptr<platform::Recorder> recorder;
        std::unique_ptr<platform::CameraCapture> capture;
        if (c.camera) {
            auto opened = platform::GstCameraCapture::StartDescription("videotestsrc is-live=true pattern=ball",
                                                                      {1280, 720, 30, false}, "test camera");
            ASSERT_TRUE(opened) << opened.Error();
            capture = std::move(opened).Value();
            auto camera = std::make_unique<platform::GstCameraRecorder>(Options(folder, c.audio));
            camera->SetCapture(capture.get());
            recorder = std::move(camera);
        } else {
            recorder = std::make_unique<platform::GstScreenRecorder>(Options(folder, c.audio));
        }
        // Mode and rate are set before Start, as in the other tests that choose them.
        recorder->SetRealTime(c.realTime);
        recorder->SetFrameRate(30);
        NotificationLog log(*recorder);
        ASSERT_TRUE(recorder->Start());

        const auto start = std::chrono::steady_clock::now();
        std::uint64_t frame = 0;
        if (c.camera) {
            // Only the capture is stepped here, with a rising frame number and the time since the
            // start.
            PumpUntil(*recorder, [&] { return Seconds(start) >= c.seconds; }, c.seconds + 5,
                      [&] { capture->Update(++frame, Seconds(start)); });
        } else if (!c.realTime) {
            // Without real time the clock does not matter: 3 s at 30 per second is 90 pictures,
            // pushed as fast as they are taken.
            PushPictures(static_cast<platform::ScreenRecorder&>(*recorder), 1280, 720, static_cast<int>(c.seconds * 30));
        } else {
            for (int i = 0; Seconds(start) < c.seconds; ++i) {
                PushPictures(static_cast<platform::ScreenRecorder&>(*recorder), 1280, 720, 1, i);
                // The wake-up times are counted from the start, so the time spent drawing and
                // pushing does not add up: picture 0 ends at 33 ms, picture 1 at 66 ms.
                std::this_thread::sleep_until(start + std::chrono::milliseconds(33 * (i + 1)));
            }
        }
        recorder->Stop(false, false);
        ASSERT_TRUE(PumpUntil(*recorder, [&] { return log.Completed(); }));
        if (capture) {
            EXPECT_EQ(static_cast<platform::GstCameraRecorder&>(*recorder).Capture(), nullptr)
                << "the stop lets go of the capture";
            // The capture is stopped only once the recorder no longer refers to it.
            capture->Stop();
        }
        const auto file = recorder->CurrentFile();
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->IsFileReady());
        EXPECT_EQ(file->Error(), "");
        const RecordedMedia media = RecordedMedia::Inspect(file->FinalPath());
        ExpectPlayableH264(media, 1280, 720);
        // With one frame per picture the length follows from the count, 90 / 30 = 3 s, so the
        // tolerance is tight. Real time depends on the machine's scheduling and gets 0.4 s.
        EXPECT_NEAR(media.Duration, c.seconds, c.realTime ? 0.4 : 0.1);
        if (!c.realTime) {
            EXPECT_EQ(media.DecodedPictures, static_cast<int>(c.seconds * 30));
        } else {
            // In real time a busy machine may make the encoder drop pictures (counted and logged;
            // keeping up is the benchmark's business): every picture handed over is in the file,
            // and the file still spans the recording.
            EXPECT_EQ(static_cast<std::uint64_t>(media.DecodedPictures), recorder->RecordedFrames());
            // A quarter of the ideal count is enough: 15 of 60 pictures for a two-second case.
            EXPECT_GE(media.DecodedPictures, static_cast<int>(c.seconds * 30 * 0.25));
        }
        // The microphone case follows the probe, so it holds on machines with and without one.
        const bool sound = c.audio == RecorderAudio::TestTone ||
                           (c.audio == RecorderAudio::Microphone && platform::MicrophoneProbe::HasMicrophone());
        EXPECT_EQ(media.HasAudio, sound);
        if (sound) {
            // GStreamer uses audio/mpeg for MP3 as well as AAC, so the name alone does not settle
            // the codec and the version is checked too.
            EXPECT_EQ(media.AudioCodec, "audio/mpeg");
            EXPECT_EQ(media.AudioVersion, 4);  // AAC
        }
    }
}

// The app's frame loop steps the recorders, and a screen may step them too in the same frame:
// however often Update runs in one frame, each picture of the capture is recorded once and each
// notification arrives once.
TEST(GstRecorder, UpdatesTwiceAFrameRecordEachCapturedPictureOnce) {
    TempFolder folder;
    platform::SyntheticCamera camera;
    auto opened = camera.Open(platform::SyntheticCamera::DefaultName, 640, 480, 30);
    ASSERT_TRUE(opened) << opened.Error();
    auto& capture = *opened.Value();
    platform::GstCameraRecorder recorder(Options(folder));
    recorder.SetRealTime(false);
    recorder.SetFrameRate(30);
    recorder.SetCapture(&capture);
    NotificationLog log(recorder);
    ASSERT_TRUE(recorder.Start());
    std::uint64_t pictures = 0;
    for (std::uint64_t frame = 1; frame <= 45; ++frame) {
        // Two frames of the app per picture, as at 60 frames a second with a 30 fps camera.
        capture.Update(frame, frame / 60.0);
        // The flag speaks of the latest capture update only, so it is read before the next one.
        if (capture.DidUpdateThisFrame()) ++pictures;
        recorder.Update();
        recorder.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // 45 frames at 60 a second cover 0.75 s, which is about 22 pictures from a 30 fps camera.
    EXPECT_GE(pictures, 20u);
    // Drops are included because a picture may be refused when the encoder is behind. If the
    // second Update took the same picture again, the sum would exceed the number captured.
    EXPECT_EQ(recorder.RecordedFrames() + recorder.DroppedFrames(), pictures);
    recorder.Stop(false, false);
    // The extra step keeps calling Update more than once while the file is finished, so a
    // notification delivered twice would show in the count below.
    ASSERT_TRUE(PumpUntil(recorder, [&] { return log.Completed(); }, 30, [&] { recorder.Update(); }));
    ASSERT_EQ(log.Items.size(), 2u);
    EXPECT_EQ(log.Items[0].Kind, "begin");
    EXPECT_EQ(log.Items[1].Kind, "completed");
    const auto file = recorder.CurrentFile();
    ASSERT_TRUE(file);
    const RecordedMedia media = RecordedMedia::Inspect(file->FinalPath());
    ExpectPlayableH264(media, 640, 480);
    EXPECT_EQ(static_cast<std::uint64_t>(media.DecodedPictures), recorder.RecordedFrames());
}

TEST(GstRecorder, NotificationsArriveOnUpdateInOrderWithOneHandleThatBecomesReady) {
    TempFolder folder;
    CountingGallery gallery;
    auto options = Options(folder);
    options.Gallery = &gallery;
    // A slowed encoder keeps the file unfinished for a while after the stop.
    options.ExtraVideoFilter = "identity sleep-time=30000";
    platform::GstScreenRecorder recorder(options);
    recorder.SetRealTime(false);
    NotificationLog log(recorder);
    ASSERT_TRUE(recorder.Start());
    EXPECT_TRUE(recorder.IsRecording());
    // At 30 ms of filter delay each, 15 pictures take about 0.45 s to pass, which leaves time to
    // see the unfinished state after Stop.
    PushPictures(recorder, 640, 360, 15);
    recorder.Stop(false, false);
    EXPECT_FALSE(recorder.IsRecording());
    // PushPictures has already called Update for each picture, so an empty log also shows that
    // "begin" belongs to the stop and not to Start.
    EXPECT_TRUE(log.Items.empty()) << "notifications come from Update, never from inside Stop";

    recorder.Update();
    ASSERT_EQ(log.Items.size(), 1u);
    EXPECT_EQ(log.Items[0].Kind, "begin");
    EXPECT_FALSE(log.Items[0].ReadyThen);
    // The gallery must not hear of a file that is still being written.
    EXPECT_TRUE(gallery.Changed.empty());

    ASSERT_TRUE(PumpUntil(recorder, [&] { return log.Completed(); }));
    ASSERT_EQ(log.Items.size(), 2u);
    EXPECT_EQ(log.Items[1].Kind, "completed");
    EXPECT_TRUE(log.Items[1].ReadyThen);
    // Both notifications carry the same object, so a listener can keep the one from "begin" and
    // watch it become ready.
    EXPECT_EQ(log.Items[0].File, log.Items[1].File);
    EXPECT_EQ(log.Items[1].File, recorder.CurrentFile());
    const std::string path = log.Items[1].File->FinalPath();
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(folder.Path()));
    EXPECT_EQ(log.Items[1].File->Error(), "");
    // Comparing the whole list checks both the path and that it was reported exactly once.
    EXPECT_EQ(gallery.Changed, std::vector<std::string>{path});
    EXPECT_EQ(RecordedMedia::Inspect(path).DecodedPictures, 15);

    // Nothing more arrives later, and the file can be deleted once ready.
    PumpUntil(recorder, [] { return false; }, 0.2);
    EXPECT_EQ(log.Items.size(), 2u);
    EXPECT_TRUE(std::filesystem::remove(path));
}

TEST(GstRecorder, StopFlagsSkipPendingPicturesAndIgnorePendingFileWrites) {
    struct Case {
        const char* name;
        bool skipPendingFrames;
        bool ignorePendingFileWrites;
    };
    const Case cases[] = {
        {"neither: every picture is encoded, both notifications", false, false},
        {"skip pending pictures: queued ones are left out", true, false},
        {"ignore pending writes: finished in the background, no notifications", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        auto options = Options(folder);
        options.ExtraVideoFilter = "identity sleep-time=20000";
        // Room for 64 lets all 30 pictures in without a drop. At 20 ms each, about 0.6 s of work
        // is queued, so much of it is still pending when Stop is called.
        options.MaxQueuedFrames = 64;
        platform::GstScreenRecorder recorder(options);
        recorder.SetRealTime(false);
        NotificationLog log(recorder);
        ASSERT_TRUE(recorder.Start());
        PushPictures(recorder, 640, 360, 30);
        // Pictures count as recorded when they are handed over, not when they are encoded. The
        // skipping case below therefore has 30 here and fewer in the file.
        EXPECT_EQ(recorder.RecordedFrames(), 30u);
        // The handle is taken before the stop and waited on directly, because the case that
        // ignores pending writes sends no notification to wait for.
        const auto file = recorder.CurrentFile();
        recorder.Stop(c.skipPendingFrames, c.ignorePendingFileWrites);
        ASSERT_TRUE(PumpUntil(recorder, [&] { return file->IsFileReady(); }));
        // The condition is never true, so this simply keeps updating for 0.1 s and gives late or
        // unwanted notifications time to show up.
        PumpUntil(recorder, [] { return false; }, 0.1);

        if (c.ignorePendingFileWrites) {
            EXPECT_TRUE(log.Items.empty());
        } else {
            ASSERT_EQ(log.Items.size(), 2u);
            EXPECT_EQ(log.Items[0].Kind, "begin");
            EXPECT_EQ(log.Items[1].Kind, "completed");
        }
        EXPECT_EQ(file->Error(), "");
        const RecordedMedia media = RecordedMedia::Inspect(file->FinalPath());
        if (c.skipPendingFrames) {
            ASSERT_TRUE(media.Discovered) << media.Error;
            // Only an upper bound is possible, since how many pictures got through before the stop
            // depends on the machine. ExpectPlayableH264 would also demand at least one decoded
            // picture.
            EXPECT_LT(media.DecodedPictures, 15) << "the pictures still queued at the stop are left out";
        } else {
            ExpectPlayableH264(media, 640, 360);
            EXPECT_EQ(media.DecodedPictures, 30);
        }
    }
}

TEST(GstRecorder, PushingNeverWaitsForASlowEncoderAndDropsAreCountedAndLogged) {
    TempFolder folder;
    LogCapture logs;
    auto options = Options(folder);
    options.ExtraVideoFilter = "identity sleep-time=200000";  // 0.2 s per picture
    options.MaxQueuedFrames = 4;
    platform::GstScreenRecorder recorder(options);
    recorder.SetRealTime(false);
    NotificationLog log(recorder);
    ASSERT_TRUE(recorder.Start());
    // The first picture builds the pipeline; the pushes after it are the ones that could wait.
    PushPictures(recorder, 1280, 720, 1);
    double slowest = 0;
    // These 39 pushes go straight to PushFrame without a retry, so a dropped picture stays
    // dropped; with the first one they make 40.
    for (int i = 1; i < 40; ++i) {
        // The picture is drawn before the clock starts, so that only the push and the update are
        // timed.
        const auto pixels = MovingBar(1280, 720, i);
        const auto before = std::chrono::steady_clock::now();
        recorder.PushFrame(1280, 720, pixels.data());
        recorder.Update();
        slowest = std::max(slowest, Seconds(before));
    }
    // A push that waited for the encoder would take at least the 0.2 s one picture costs it.
    EXPECT_LT(slowest, 0.1);
    EXPECT_EQ(recorder.RecordedFrames() + recorder.DroppedFrames(), 40u);
    // Follows from the two other bounds: at most 12 recorded out of 40 leaves at least 28 dropped.
    EXPECT_GE(recorder.DroppedFrames(), 25u);
    // Four waiting in appsrc, two in the queue behind it, one or two in the slowed encoder.
    EXPECT_LE(recorder.RecordedFrames(), 12u);
    // One warning a second at most, saying how many were dropped.
    EXPECT_EQ(logs.Count(engine::LogLevel::Warning, "dropped"), 1);

    const auto before = std::chrono::steady_clock::now();
    // Skipping the pending pictures spares the wait below 0.2 s for each one still queued. The
    // stop itself is timed too, as it must not wait for the encoder either.
    recorder.Stop(true, false);
    EXPECT_LT(Seconds(before), 0.1);
    ASSERT_TRUE(PumpUntil(recorder, [&] { return log.Completed(); }));
    // Leaving out queued pictures must still end the file properly, so it is opened once more.
    EXPECT_TRUE(RecordedMedia::Inspect(recorder.CurrentFile()->FinalPath()).Discovered);
}

TEST(GstRecorder, RealTimeModeTakesPicturesAtTheFrameRate) {
    struct Case {
        const char* name;
        double hz;
    };
    // A 60 Hz display gives every other frame; a loop a little faster than the frame rate must not
    // give all of its frames either.
    for (const Case& c : {Case{"60 Hz frame loop", 60}, Case{"35 Hz frame loop", 35}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        platform::GstScreenRecorder recorder(Options(folder));
        recorder.SetRealTime(true);
        recorder.SetFrameRate(30);
        NotificationLog log(recorder);
        ASSERT_TRUE(recorder.Start());
        const auto start = std::chrono::steady_clock::now();
        // As many frames as the loop's rate, so both cases last one second.
        const int frames = static_cast<int>(c.hz);
        for (int i = 0; i < frames; ++i) {
            PushPictures(recorder, 320, 240, 1, i);
            std::this_thread::sleep_until(start + std::chrono::duration<double>((i + 1) / c.hz));
        }
        EXPECT_GE(recorder.RecordedFrames(), 20u);  // fewer only when the loop itself was held up
        // Two pictures over the nominal 30 are allowed, but the limit stays under 35, so a
        // recorder that took each frame of the slower loop would fail.
        EXPECT_LE(recorder.RecordedFrames(), 32u);
        recorder.Stop(false, false);
        ASSERT_TRUE(PumpUntil(recorder, [&] { return log.Completed(); }));
        // Pictures are left out, yet the length must follow the clock: one second of recording
        // whichever rate the loop ran at.
        EXPECT_NEAR(RecordedMedia::Inspect(recorder.CurrentFile()->FinalPath()).Duration, 1.0, 0.15);
    }
}

TEST(GstRecorder, PicturesOfAnotherSizeAreScaledToTheFirstSize) {
    TempFolder folder;
    platform::GstScreenRecorder recorder(Options(folder));
    recorder.SetRealTime(false);
    NotificationLog log(recorder);
    ASSERT_TRUE(recorder.Start());
    PushPictures(recorder, 640, 360, 15);
    PushPictures(recorder, 321, 241, 15, 15);  // odd sizes, as a resized window gives
    recorder.Stop(false, false);
    ASSERT_TRUE(PumpUntil(recorder, [&] { return log.Completed(); }));
    const RecordedMedia media = RecordedMedia::Inspect(recorder.CurrentFile()->FinalPath());
    // The first picture fixes the size of the file, and the later 321 x 241 ones must not change
    // it.
    ExpectPlayableH264(media, 640, 360);
    // 15 of each size: the pictures of the second size are converted and kept rather than refused.
    EXPECT_EQ(media.DecodedPictures, 30);
}

TEST(GstCameraRecorder, ACaptureOfAnotherSizeTakenMidRecordingIsLetterboxedIntoTheFirstSize) {
    // A new camera or capture size while recording: the recorder is handed the new capture and the
    // file keeps its first size, the new pictures fitted whole with black bars.
    struct Case {
        const char* name;
        platform::CameraResolution first;
        platform::CameraResolution second;
        bool barsAboveAndBelow;  // else left and right
    };
    const Case cases[] = {
        {"4:3 recording, then a wide 16:9 capture", {640, 480, 30}, {1280, 720, 30}, true},
        {"16:9 recording, then an upright 3:4 capture", {640, 360, 30}, {480, 640, 30}, false},
    };
    constexpr double PartSeconds = 1.2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // One synthetic camera offers both sizes, so the two captures can be open at the same
        // time.
        platform::SyntheticCamera camera({{"cam", true, {c.first, c.second}}});
        auto first = camera.Open("cam", c.first.Width, c.first.Height, 30);
        auto second = camera.Open("cam", c.second.Width, c.second.Height, 30);
        ASSERT_TRUE(first && second);
        platform::GstCameraRecorder recorder(Options(folder));
        recorder.SetRealTime(true);
        recorder.SetFrameRate(30);
        recorder.SetCapture(first.Value().get());
        NotificationLog log(recorder);
        ASSERT_TRUE(recorder.Start());

        const auto start = std::chrono::steady_clock::now();
        std::uint64_t frame = 0;
        // Both captures are stepped with the same frame number and time, so the second is already
        // delivering when the recorder is switched to it.
        auto step = [&] {
            ++frame;
            first.Value()->Update(frame, Seconds(start));
            second.Value()->Update(frame, Seconds(start));
        };
        PumpUntil(recorder, [&] { return Seconds(start) >= PartSeconds; }, PartSeconds + 5, step);
        // Kept so that growth after the switch can be credited to the second capture.
        const auto firstPart = recorder.RecordedFrames();
        EXPECT_GT(firstPart, 0u);
        // The old capture goes away at once, as the practice screen's does.
        recorder.SetCapture(second.Value().get());
        // This has to follow SetCapture: the recorder holds a plain pointer, and destroying the
        // first capture earlier would leave it pointing at freed memory.
        first.Value().reset();
        // The earlier step cannot be used again, because it dereferences the first capture, which
        // is now gone. The frame number carries on rising.
        auto stepSecond = [&] { second.Value()->Update(++frame, Seconds(start)); };
        PumpUntil(recorder, [&] { return Seconds(start) >= 2 * PartSeconds; }, PartSeconds + 5, stepSecond);
        EXPECT_GT(recorder.RecordedFrames(), firstPart) << "the new capture's pictures are recorded";
        recorder.Stop(false, false);
        ASSERT_TRUE(PumpUntil(recorder, [&] { return log.Completed(); }));
        const auto file = recorder.CurrentFile();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Error(), "");

        const RecordedMedia media = RecordedMedia::Inspect(file->FinalPath());
        ExpectPlayableH264(media, c.first.Width, c.first.Height);
        EXPECT_EQ(static_cast<std::uint64_t>(media.DecodedPictures), recorder.RecordedFrames());
        // Twice 1.2 s is 2.4 s: the switch neither restarts the file's clock nor cuts the file
        // short.
        EXPECT_NEAR(media.Duration, 2 * PartSeconds, 0.4) << "the file spans both captures";

        // The first picture fills the frame; the last one, from the second capture, is fitted whole
        // into the middle with black bars on the two sides it is too small for.
        int width = 0, height = 0;
        const auto opening = RecordedMedia::FirstPicture(file->FinalPath(), width, height);
        // The size is asserted before any brightness is measured, since MeanBrightness computes
        // its offsets from the width.
        ASSERT_EQ(width, c.first.Width);
        ASSERT_EQ(height, c.first.Height);
        EXPECT_GT(MeanBrightness(opening, width, 0, 0, width, height / 10), 30) << "no bars before the change";
        const auto closing = RecordedMedia::LastPicture(file->FinalPath(), width, height);
        ASSERT_EQ(width, c.first.Width);
        ASSERT_EQ(height, c.first.Height);
        // The smaller ratio fits the picture whole. For 1280 x 720 into 640 x 480 it is min(0.5,
        // 0.667) = 0.5, giving 640 x 360 and bars of 60 rows. For 480 x 640 into 640 x 360 it is
        // 0.5625, giving 270 x 360 and bars of 185 columns.
        const double scale = std::min(static_cast<double>(c.first.Width) / c.second.Width,
                                      static_cast<double>(c.first.Height) / c.second.Height);
        const int shownWidth = static_cast<int>(c.second.Width * scale);
        const int shownHeight = static_cast<int>(c.second.Height * scale);
        const int barX = (width - shownWidth) / 2;
        const int barY = (height - shownHeight) / 2;
        if (c.barsAboveAndBelow) {
            ASSERT_GT(barY, 8);
            // Four pixels next to the edge are left out because scaling and lossy encoding blur
            // it; with bars of 60, rows 0 to 55 are measured. For the same reason black is tested
            // as below 8 and not as exactly 0.
            EXPECT_LT(MeanBrightness(closing, width, 0, 0, width, barY - 4), 8) << "bar above";
            EXPECT_LT(MeanBrightness(closing, width, 0, height - barY + 4, width, height), 8) << "bar below";
        } else {
            ASSERT_GT(barX, 8);
            EXPECT_LT(MeanBrightness(closing, width, 0, 0, barX - 4, height), 8) << "bar on the left";
            EXPECT_LT(MeanBrightness(closing, width, width - barX + 4, 0, width, height), 8) << "bar on the right";
        }
        EXPECT_GT(MeanBrightness(closing, width, barX + 4, barY + 4, width - barX - 4, height - barY - 4), 30)
            << "the picture itself in the middle";
    }
}

TEST(GstRecorder, StartFailuresAreClearAndNotifyNothing) {
    TempFolder folder;
    const std::string blocker = folder.Path() + "/a-file";
    // A plain file stands where a folder would be needed, so creating a folder beneath it must
    // fail.
    std::ofstream(blocker) << "x";
    struct Case {
        const char* name;
        std::function<std::unique_ptr<platform::Recorder>()> make;
        std::string expected;  // part of the error
    };
    const Case cases[] = {
        {"the folder's place is taken by a file",
         [&] {
             auto options = Options(folder);
             options.Folder = blocker + "/Stepback";
             return std::make_unique<platform::GstScreenRecorder>(options);
         },
         "The recording folder " + blocker + "/Stepback cannot be made"},
        {"a camera recorder without a capture",
         [&] { return std::make_unique<platform::GstCameraRecorder>(Options(folder)); }, "no camera picture"},
    };
    // Every case must leave the recorder idle: Start reports the reason, nothing is recording, and
    // a Stop afterwards is harmless and silent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = c.make();
        NotificationLog log(*recorder);
        auto started = recorder->Start();
        ASSERT_FALSE(started);
        EXPECT_NE(started.Error().find(c.expected), std::string::npos) << started.Error();
        EXPECT_FALSE(recorder->IsRecording());
        recorder->Stop(false, false);
        PumpUntil(*recorder, [] { return false; }, 0.1);
        EXPECT_TRUE(log.Items.empty());
    }

    // A second Start on a running recorder is refused with its own message.
    platform::GstScreenRecorder recorder(Options(folder));
    ASSERT_TRUE(recorder.Start());
    auto again = recorder.Start();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.Error(), "A recording is already running.");
    // Ends the running recording without asking for notifications, since none are looked at here.
    recorder.Stop(false, true);
}

TEST(GstRecorder, StopBeforeAnyPictureEndsWithAnErrorAndNoFile) {
    TempFolder folder;
    platform::GstScreenRecorder recorder(Options(folder));
    NotificationLog log(recorder);
    ASSERT_TRUE(recorder.Start());
    // The path is noted while recording, to check later that the file reserved under it has gone.
    const std::string path = recorder.CurrentFile()->FinalPath();
    EXPECT_TRUE(std::filesystem::exists(path)) << "the name is taken at the start";
    recorder.Stop(false, false);
    ASSERT_TRUE(PumpUntil(recorder, [&] { return log.Completed(); }));
    ASSERT_EQ(log.Items.size(), 2u);
    // Ready means that the recorder is done with the file, not that it can be played. The error
    // has to be read as well.
    EXPECT_TRUE(log.Items[1].File->IsFileReady());
    EXPECT_NE(log.Items[1].File->Error().find("nothing was recorded"), std::string::npos) << log.Items[1].File->Error();
    // The file that held the name is removed, so an empty recording leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(GstScreenRecorder, AsksItsFrameSourceForFramesOnlyWhileRecording) {
    TempFolder folder;
    platform::GstScreenRecorder::FrameSink sink;
    int connects = 0, disconnects = 0;
    // The recorder calls this with a usable sink when it wants frames and with an empty one when
    // it stops. The sink is tested before it is moved from, as its state afterwards could not be
    // relied on.
    platform::GstScreenRecorder recorder(Options(folder), [&](platform::GstScreenRecorder::FrameSink s) {
        (s ? connects : disconnects)++;
        sink = std::move(s);
    });
    recorder.SetRealTime(false);
    NotificationLog log(recorder);
    EXPECT_EQ(connects, 0);
    ASSERT_TRUE(recorder.Start());
    EXPECT_EQ(connects, 1);
    ASSERT_TRUE(sink);
    // A drawn frame with padded rows, as a read-back surface may have.
    const int width = 320, height = 240, stride = 320 * 4 + 64;
    // Each row takes 320 * 4 + 64 = 1344 bytes, of which 1280 are picture. Copying row by row
    // leaves the 64 bytes of padding at zero.
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(stride) * height);
    const auto pixels = MovingBar(width, height, 3);
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels.data() + y * width * 4, width * 4, padded.data() + static_cast<std::size_t>(y) * stride);
    // The frames go through the sink as a frame source would send them, and the stride tells the
    // recorder how far apart the rows are.
    for (int i = 0; i < 10; ++i) PushTaken(recorder, [&] { sink(width, height, padded.data(), stride); });
    EXPECT_EQ(recorder.RecordedFrames(), 10u);
    recorder.Stop(false, false);
    EXPECT_EQ(disconnects, 1);
    // After the stop the source holds an empty sink, so it has nothing left to call.
    EXPECT_FALSE(sink);
    ASSERT_TRUE(PumpUntil(recorder, [&] { return log.Completed(); }));
    ExpectPlayableH264(RecordedMedia::Inspect(recorder.CurrentFile()->FinalPath()), 320, 240);
}

TEST(GstRecorder, DestroyingARecordingRecorderFinishesItsFileInTheBackground) {
    TempFolder folder;
    std::shared_ptr<platform::RecordingFile> file;
    {
        platform::GstScreenRecorder recorder(Options(folder));
        recorder.SetRealTime(false);
        ASSERT_TRUE(recorder.Start());
        PushPictures(recorder, 640, 360, 20);
        // The shared handle outlives the recorder and is the only way left to learn when the file
        // is done.
        file = recorder.CurrentFile();
    }
    // There is no recorder to update any more, so the file is polled with a plain sleep, for 20 s
    // at most.
    const auto start = std::chrono::steady_clock::now();
    while (!file->IsFileReady() && Seconds(start) < 20) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(file->IsFileReady());
    // Destroying the recorder drops nothing: all 20 pictures handed over are in the file.
    EXPECT_EQ(RecordedMedia::Inspect(file->FinalPath()).DecodedPictures, 20);
}

TEST(GstRecorder, AFileThatDoesNotFinishInTimeIsReportedAsItIs) {
    TempFolder folder;
    auto options = Options(folder);
    options.ExtraVideoFilter = "identity sleep-time=1500000";  // 1.5 s per picture
    // The limit of 0.3 s is far below the 1.5 s the single picture is held, so it runs out first.
    options.FinishTimeoutSeconds = 0.3;
    platform::GstScreenRecorder recorder(options);
    recorder.SetRealTime(false);
    NotificationLog log(recorder);
    ASSERT_TRUE(recorder.Start());
    PushPictures(recorder, 320, 240, 1);
    const auto stop = std::chrono::steady_clock::now();
    recorder.Stop(false, false);
    ASSERT_TRUE(PumpUntil(recorder, [&] { return log.Completed(); }, 10));
    // 1.2 s lies between the 0.3 s limit and the 1.5 s delay, so passing shows that the timeout
    // and not the encoder ended the wait.
    EXPECT_LT(Seconds(stop), 1.2) << "the notification does not wait for the stuck encoder";
    ASSERT_EQ(log.Items.size(), 2u);
    // The file is marked ready even though it failed, so that nobody waits for it forever; the
    // error tells the two outcomes apart.
    EXPECT_TRUE(log.Items[1].ReadyThen);
    EXPECT_NE(log.Items[1].File->Error().find("did not finish in time"), std::string::npos) << log.Items[1].File->Error();
    // When the encoder comes back the pipeline ends in the background, without a second report.
    PumpUntil(recorder, [] { return false; }, 1.6);
    // The 1.6 s of updates above outlast the 1.5 s delay, so the encoder has come back by the time
    // the count is checked.
    EXPECT_EQ(log.Items.size(), 2u);
}
