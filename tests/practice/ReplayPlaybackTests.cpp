// Replay of the delayed picture with the real H.264 coder (GStreamer) and synthetic camera
// pictures whose embedded time tells which picture is shown: pause and scrub, slow motion against
// the clock, stepping, the kept window within the budget, and clips read back with GStreamer.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <unistd.h>

#include "platform/camera/SyntheticPicture.h"
#include "platform/camera/TimePattern.h"
#include "platform/gst/GstDelayCodec.h"
#include "practice/DelayBuffer.h"
#include "practice/replay/ReplayPlayback.h"
#include "tests/support/ClipReader.h"

namespace practice {
namespace {

namespace fs = std::filesystem;

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int Rate = 30;

std::uint32_t Milliseconds(double captureTime) { return static_cast<std::uint32_t>(std::llround(captureTime * 1000)); }

class ReplayPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        _folder = fs::temp_directory_path() / ("stepback-replay-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(_folder);
        fs::create_directories(_folder);
    }
    void TearDown() override { fs::remove_all(_folder); }

    // One capture step at picture `index` (time index / 30 s): push, then show what is due.
    void Capture(DelayBuffer& buffer, std::int64_t index) {
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(Width) * Height * 4);
        _pictures.Render(index, *pixels);
        const double now = _pictures.CaptureTime(index);
        buffer.WaitUntilEncoded(5);
        buffer.Push({Width, Height, now, std::move(pixels)}, Rate);
        buffer.WaitUntilDecoded(now, 5);
        buffer.Update(now);
        _next = index + 1;
    }
    void CaptureUntil(DelayBuffer& buffer, double seconds) {
        while (_pictures.CaptureTime(_next) <= seconds + 1e-9) Capture(buffer, _next);
    }
    double Now() const { return _pictures.CaptureTime(_next - 1); }

    // The embedded time of the picture the replay shows once its ask is answered: the one that
    // arrived, else the one shown before.
    std::optional<std::uint32_t> ShownAfterWait(ReplayPlayback& replay, double now) {
        if (auto picture = replay.Update(now)) _shown = platform::TimePattern::Read(*picture->Rgba, Width, Height);
        replay.WaitForPicture(5);
        if (auto picture = replay.Update(now)) _shown = platform::TimePattern::Read(*picture->Rgba, Width, Height);
        return _shown;
    }

    std::optional<std::uint32_t> _shown;

    fs::path _folder;
    platform::GstDelayCodec _codec{"superfast", platform::GstDelayCodec::PresetChoice::Pinned};
    platform::SyntheticPicture _pictures{Width, Height, Rate};
    std::int64_t _next = 0;
};

// Pause, drag to points across the held stretch (and past both ends), and back to live: each
// picture shown is the one at the timeline position, the live delay kept running meanwhile and
// comes back at once, without a new countdown.
TEST_F(ReplayPlaybackTest, PauseScrubAndResumeShowTheRightPictures) {
    DelayBuffer buffer(_codec, DelayBuffer::DefaultBudgetBytes, 6);
    buffer.SetDelay(2);
    CaptureUntil(buffer, 5);
    ASSERT_NE(buffer.Shown(), nullptr);
    ReplayPlayback replay;
    ASSERT_TRUE(replay.Start(buffer, buffer.Shown()->CaptureTime));
    EXPECT_EQ(ShownAfterWait(replay, Now()), Milliseconds(3.0)) << "pausing freezes the delayed picture shown";

    std::mt19937 random(7);
    for (int i = 0; i < 12; ++i) {
        // The live picture goes on while the replay is paused.
        CaptureUntil(buffer, Now() + 0.2);
        const auto span = replay.Span();
        ASSERT_TRUE(span);
        EXPECT_NEAR(span->Newest, Now(), 1e-6);
        const float fraction = std::uniform_real_distribution<float>(-0.2f, 1.2f)(random);
        replay.SeekFraction(fraction, Now());
        const double expected = std::floor(replay.Position() * Rate + 1e-6) / Rate;
        EXPECT_GE(replay.Position(), span->Oldest);
        EXPECT_LE(replay.Position(), span->Newest);
        SCOPED_TRACE(fraction);
        EXPECT_EQ(ShownAfterWait(replay, Now()), Milliseconds(expected));
    }
    // The delayed picture kept its exact delay throughout; stopping the replay leaves it showing.
    replay.Stop();
    CaptureUntil(buffer, Now() + 0.1);
    ASSERT_NE(buffer.Shown(), nullptr);
    EXPECT_NEAR(buffer.Shown()->CaptureTime, Now() - 2, 1e-6);
}

// Only the replay window (and all of the delay) is kept, from a key picture on: a paused
// position in the part that went is moved to the oldest kept picture, and the memory held stays
// within the budget throughout.
TEST_F(ReplayPlaybackTest, TheKeptStretchFollowsTheWindowAndStaysWithinTheBudget) {
    constexpr std::size_t Budget = 8u * 1000 * 1000;
    DelayBuffer buffer(_codec, Budget, 3);
    buffer.SetDelay(1);
    CaptureUntil(buffer, 2);
    ReplayPlayback replay;
    ASSERT_TRUE(replay.Start(buffer, 0.5));
    EXPECT_EQ(ShownAfterWait(replay, Now()), Milliseconds(0.5));
    std::size_t most = 0;
    while (Now() < 9) {
        CaptureUntil(buffer, Now() + 0.5);
        most = std::max(most, buffer.StoredBytes());
        const auto span = replay.Span();
        ASSERT_TRUE(span);
        // Kept: at least the window, at most one key distance more.
        EXPECT_LE(span->Oldest, std::max(0.0, Now() - 3) + 1e-6);
        EXPECT_GE(span->Oldest, Now() - 3 - 1.0 - 1e-6);
        replay.Update(Now());
        EXPECT_GE(replay.Position(), span->Oldest);
    }
    EXPECT_LE(most, Budget);
    EXPECT_GT(most, 0u);
    // The position was dragged along with the oldest kept picture, and shows it.
    const auto oldest = replay.Span()->Oldest;
    EXPECT_NEAR(replay.Position(), oldest, 1e-6);
    EXPECT_EQ(ShownAfterWait(replay, Now()), Milliseconds(oldest));
    // A new delay starts a new stream; the replay knows it is out of date.
    EXPECT_FALSE(replay.OutOfDate(buffer));
    buffer.SetDelay(2);
    EXPECT_TRUE(replay.OutOfDate(buffer));
}

// Slow motion plays the kept pictures at the chosen rate of the clock; steps move one picture.
TEST_F(ReplayPlaybackTest, SlowMotionPlaysAtTheChosenRateAndStepsMoveOnePicture) {
    DelayBuffer buffer(_codec, DelayBuffer::DefaultBudgetBytes, 10);
    buffer.SetDelay(1);
    CaptureUntil(buffer, 6);
    for (double rate : ReplayPlayback::Rates) {
        SCOPED_TRACE(rate);
        ReplayPlayback replay;
        ASSERT_TRUE(replay.Start(buffer, 1.0));
        _shown.reset();
        const double start = Now();
        replay.Play(rate, start);
        for (int frame = 1; frame <= 60; ++frame) {
            // The clock runs on (the live picture with it) while the replay plays.
            const double now = start + frame / 60.0;
            if (frame % 2 == 0) Capture(buffer, _next);
            const auto shown = ShownAfterWait(replay, now);
            ASSERT_TRUE(shown);
            const double expected = std::floor((1.0 + (now - start) * rate) * Rate + 1e-6) / Rate;
            EXPECT_EQ(*shown, Milliseconds(expected)) << frame;
        }
        EXPECT_TRUE(replay.Playing());
        replay.Step(1);
        EXPECT_FALSE(replay.Playing());
        const double at = replay.Position();
        EXPECT_EQ(ShownAfterWait(replay, Now()), Milliseconds(at));
        replay.Step(-3);
        EXPECT_NEAR(replay.Position(), at - 3.0 / Rate, 1e-6);
        EXPECT_EQ(ShownAfterWait(replay, Now()), Milliseconds(at - 3.0 / Rate));
    }
    // Playing on to the newest picture stops there.
    ReplayPlayback replay;
    ASSERT_TRUE(replay.Start(buffer, Now() - 0.2));
    replay.Play(1, Now());
    replay.Update(Now() + 1);
    EXPECT_FALSE(replay.Playing());
    EXPECT_NEAR(replay.Position(), replay.Span()->Newest, 1e-6);
}

// A clip of the last seconds and one of a marked stretch: read back with GStreamer they play to
// the end, with as many pictures as written, the embedded times from the key picture at or
// before the start to the end asked for, and the duration of those pictures.
TEST_F(ReplayPlaybackTest, SavedClipsHoldTheChosenStretch) {
    DelayBuffer buffer(_codec, DelayBuffer::DefaultBudgetBytes, 10);
    buffer.SetDelay(2);
    CaptureUntil(buffer, 7);
    ReplayPlayback replay;
    ASSERT_TRUE(replay.Start(buffer, 3));
    const double newest = Now();
    struct Case {
        double from, to;
        std::shared_ptr<platform::ClipSave> save;
    };
    // Two saves at once, of the same name: the second gets a name of its own.
    std::vector<Case> cases{{newest - 3, newest, replay.SaveLast(3, (_folder / "clip.mp4").string())},
                            {2.5, 4.0, replay.SaveStretch(4.0, 2.5, (_folder / "clip.mp4").string())}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.from);
        ASSERT_TRUE(c.save);
        for (int i = 0; i < 500 && !c.save->Done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(c.save->Done());
        const auto outcome = c.save->Outcome();
        ASSERT_TRUE(outcome) << outcome.Error();
        EXPECT_LE(c.save->FirstTime(), c.from + 1e-6);
        EXPECT_GE(c.save->FirstTime(), c.from - 1.0 - 1e-6);
        EXPECT_NEAR(c.save->LastTime(), std::floor(c.to * Rate + 1e-6) / Rate, 1e-6);
        const auto clip = test::support::ReadClip(*outcome);
        EXPECT_EQ(clip.Error, "");
        EXPECT_EQ(clip.Pictures, c.save->Pictures());
        EXPECT_EQ(clip.Pictures, std::lround((c.save->LastTime() - c.save->FirstTime()) * Rate) + 1);
        EXPECT_NEAR(clip.DurationSeconds, clip.Pictures / static_cast<double>(Rate), 1.0 / Rate);
        ASSERT_FALSE(clip.Times.empty());
        EXPECT_EQ(clip.Times.front(), Milliseconds(c.save->FirstTime()));
        EXPECT_EQ(clip.Times.back(), Milliseconds(c.save->LastTime()));
        EXPECT_EQ(clip.Width, Width);
    }
    EXPECT_NE(*cases[0].save->Outcome(), *cases[1].save->Outcome());
    // Only the two clips are in the folder: no temporary file is left behind.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(_folder)) {
        ++files;
        EXPECT_EQ(entry.path().extension(), ".mp4") << entry.path();
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
    EXPECT_EQ(files, 2);

    // A folder that cannot be made is an error that leaves nothing behind.
    const auto blocked = _folder / "file";
    { std::ofstream(blocked) << "x"; }
    auto failed = replay.SaveLast(1, (blocked / "clip.mp4").string());
    for (int i = 0; i < 500 && !failed->Done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(failed->Done());
    EXPECT_FALSE(failed->Outcome());
    EXPECT_EQ(failed->Outcome().Kind(), engine::ErrorKind::Io);
}

}  // namespace
}  // namespace practice
