// The delay buffer with the real H.264 coder (GStreamer) and synthetic camera pictures whose
// embedded time tells which picture is shown.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Log.h"
#include "platform/camera/SyntheticPicture.h"
#include "platform/camera/TimePattern.h"
#include "platform/gst/GstDelayCodec.h"
#include "practice/DelayBudget.h"
#include "practice/DelayBuffer.h"
#include "service/LogCapture.h"

namespace practice {
namespace {

TEST(DelayBudget, KeepsQualityWhenTheDelayFitsAndLowersRateThenSizeWhenNot) {
    constexpr std::size_t Mb = 1000 * 1000;
    // Ten seconds of 720p fit 512 MB easily: full size at the quality rate.
    auto plan = DelayBudget::Plan(1280, 720, 30, 10, 512 * Mb);
    EXPECT_FALSE(plan.Lowered);
    EXPECT_EQ(plan.BitrateKbps, DelayBudget::QualityKbps(1280, 720, 30));
    EXPECT_EQ(plan.StoredWidth, 1280);
    EXPECT_EQ(plan.StoredHeight, 720);
    // Ten minutes of 720p still fit at the quality rate; the targets rely on that.
    EXPECT_FALSE(DelayBudget::Plan(1280, 720, 30, 600, 512 * Mb).Lowered);
    EXPECT_FALSE(DelayBudget::Plan(1920, 1080, 30, 600, 1024 * Mb).Lowered);

    // Half an hour of 720p in 512 MB: the rate drops to what fits, the size stays.
    plan = DelayBudget::Plan(1280, 720, 30, 1800, 512 * Mb);
    EXPECT_TRUE(plan.Lowered);
    const double fitKbps = 512.0 * Mb * 8 * DelayBudget::Headroom / 1800 / 1000;
    EXPECT_LE(plan.BitrateKbps, fitKbps);
    EXPECT_GE(plan.BitrateKbps, fitKbps - 1);
    EXPECT_EQ(plan.StoredWidth, 1280);

    // Ten hours: the rate that fits is too low for 720p, so the stored size is halved (twice).
    plan = DelayBudget::Plan(1280, 720, 30, 36000, 512 * Mb);
    EXPECT_TRUE(plan.Lowered);
    EXPECT_LT(plan.StoredWidth, 1280);
    EXPECT_EQ(plan.StoredWidth % 2, 0);
    EXPECT_EQ(plan.StoredHeight % 2, 0);
    EXPECT_NEAR(static_cast<double>(plan.StoredWidth) / plan.StoredHeight, 16.0 / 9, 0.05);
    EXPECT_LE(plan.BitrateKbps * 1000.0 / 8 * 36000, 512.0 * Mb);
}

class DelayBufferTest : public ::testing::Test {
protected:
    platform::CameraPicture Picture(std::int64_t index) {
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(Width) * Height * 4);
        _pictures.Render(index, *pixels);
        return {Width, Height, _pictures.CaptureTime(index), std::move(pixels)};
    }

    static constexpr int Width = 320;
    static constexpr int Height = 240;
    platform::GstDelayCodec _codec;
    platform::SyntheticPicture _pictures{Width, Height, 30};
};

// Steps under a manual clock at a given step interval: the shown picture is always the newest
// one at least the delay old, whatever the step timing, and its pixels are that picture.
TEST_F(DelayBufferTest, ShowsTheNewestPictureAtLeastTheDelayOld) {
    for (double step : {1.0 / 30, 1.0 / 60, 0.05}) {
        SCOPED_TRACE(step);
        DelayBuffer buffer(_codec);
        buffer.SetDelay(2);
        EXPECT_EQ(buffer.Shown(), nullptr);
        std::int64_t lastIndex = -1;
        int checked = 0;
        for (int i = 0; i * step < 4; ++i) {
            const double now = i * step;
            const auto index = static_cast<std::int64_t>(std::floor(now * 30 + 1e-9));
            buffer.WaitUntilDecoded(now, 5);
            if (index != lastIndex) buffer.Push(Picture(index), 30);
            lastIndex = index;
            buffer.Update(now);
            if (now < 2) {
                EXPECT_EQ(buffer.Shown(), nullptr) << now;
                continue;
            }
            ASSERT_NE(buffer.Shown(), nullptr) << now;
            const auto expected = static_cast<std::int64_t>(std::floor((now - 2) * 30 + 1e-6));
            EXPECT_NEAR(buffer.Shown()->CaptureTime, expected / 30.0, 1e-6) << now;
            const auto ms = platform::TimePattern::Read(*buffer.Shown()->Rgba, Width, Height);
            ASSERT_TRUE(ms.has_value());
            EXPECT_EQ(*ms, static_cast<std::uint32_t>(std::llround(expected * 1000.0 / 30)));
            ++checked;
        }
        EXPECT_GT(checked, 10);
        EXPECT_GT(buffer.EncodedBytes(), 0u);
    }
}

TEST_F(DelayBufferTest, ANewDelayOrPictureSizeEmptiesTheBuffer) {
    DelayBuffer buffer(_codec);
    buffer.SetDelay(1);
    for (int i = 0; i <= 45; ++i) {
        buffer.WaitUntilDecoded(i / 30.0, 5);
        buffer.Push(Picture(i), 30);
        buffer.Update(i / 30.0);
    }
    ASSERT_NE(buffer.Shown(), nullptr);
    buffer.SetDelay(2);
    EXPECT_EQ(buffer.Shown(), nullptr);
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(buffer.Delay(), 2);
    // After emptying, nothing is shown until the new delay has passed again.
    for (int i = 46; i <= 46 + 59; ++i) {
        buffer.WaitUntilDecoded(i / 30.0, 5);
        buffer.Push(Picture(i), 30);
        buffer.Update(i / 30.0);
        EXPECT_EQ(buffer.Shown(), nullptr) << i;
    }
    buffer.WaitUntilDecoded(106 / 30.0, 5);
    buffer.Push(Picture(106), 30);
    buffer.Update(106 / 30.0);
    ASSERT_NE(buffer.Shown(), nullptr);
    EXPECT_NEAR(buffer.Shown()->CaptureTime, 46 / 30.0, 1e-6);

    // A picture of another size (a new camera) starts over.
    auto other = std::make_shared<std::vector<std::uint8_t>>(640 * 480 * 4, 100);
    buffer.Push({640, 480, 107 / 30.0, other}, 30);
    EXPECT_EQ(buffer.Shown(), nullptr);
    EXPECT_EQ(buffer.Width(), 640);
    // Pictures without pixels or not newer than the last are ignored.
    buffer.Push({640, 480, 108 / 30.0, nullptr}, 30);
    buffer.Push({640, 480, 100 / 30.0, other}, 30);
    EXPECT_EQ(buffer.Width(), 640);
}

TEST_F(DelayBufferTest, ADelayThatDoesNotFitIsStoredSmallerWithAWarningAndStillShown) {
    std::vector<std::string> warnings;
    engine::Log::SetSink([&](engine::LogLevel level, std::string_view line) {
        if (level == engine::LogLevel::Warning) warnings.emplace_back(line);
    });
    // 20 kB for one second of 320x240: neither the quality rate nor the full size fits.
    DelayBuffer buffer(_codec, 20000);
    buffer.SetDelay(1);
    for (int i = 0; i <= 40; ++i) {
        buffer.WaitUntilDecoded(i / 30.0, 5);
        buffer.Push(Picture(i), 30);
        buffer.Update(i / 30.0);
    }
    engine::Log::SetSink({});
    EXPECT_TRUE(buffer.Plan().Lowered);
    EXPECT_LT(buffer.Plan().StoredWidth, Width);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("does not fit"), std::string::npos);
    ASSERT_NE(buffer.Shown(), nullptr);
    EXPECT_NEAR(buffer.Shown()->CaptureTime, 10 / 30.0, 1e-6);
    EXPECT_EQ(buffer.Shown()->Rgba->size(), static_cast<std::size_t>(Width) * Height * 4);
}

// A coder that is missing (opens nothing, as with its encoder plugin gone), works (the real
// coder) or is broken (the real coder built with a preset x264 does not know, so its stream fails
// at once), as the test sets it.
class ScriptedCodec final : public platform::DelayCodec {
public:
    enum class Mode { Missing, Working, Broken };
    Mode Now = Mode::Missing;
    std::unique_ptr<platform::DelayStream> Open(const platform::DelayStreamConfig& config) override {
        switch (Now) {
            case Mode::Missing: return nullptr;
            case Mode::Working: return _working.Open(config);
            case Mode::Broken: return _broken.Open(config);
        }
        return nullptr;
    }

private:
    platform::GstDelayCodec _working;
    platform::GstDelayCodec _broken{"no-such-preset"};
};

TEST_F(DelayBufferTest, ACoderThatFailsIsToldOncePerCauseAndAgainOnceItWorkedAndFailedAgain) {
    ScriptedCodec codec;
    DelayBuffer buffer(codec);
    buffer.SetDelay(1);
    std::vector<std::string> heard;
    buffer.SetFailureListener([&](const std::string& reason) { heard.push_back(reason); });
    service::testing::LogCapture log;
    std::int64_t index = 0;
    auto steps = [&](int count) {
        for (int i = 0; i < count; ++i, ++index) {
            buffer.WaitUntilDecoded(index / 30.0, 5);
            buffer.Push(Picture(index), 30);
            buffer.Update(index / 30.0);
        }
    };
    auto told = [&] {
        int lines = 0;
        for (const auto& line : log.Lines)
            if (line.Level == engine::LogLevel::Error && line.Text.find("The delayed picture") != std::string::npos) ++lines;
        EXPECT_EQ(static_cast<std::size_t>(lines), heard.size()) << "every cause told is logged once";
        return heard.size();
    };
    const std::string missing = "The delayed picture cannot be stored: the delay coder did not open";

    // Two seconds of camera pictures with no coder: told once, though every picture tries again.
    steps(60);
    ASSERT_EQ(told(), 1u);
    EXPECT_EQ(heard[0], missing);
    // A new delay empties the buffer; the same cause is not told again.
    buffer.SetDelay(1);
    steps(30);
    EXPECT_EQ(told(), 1u);

    // The coder comes back: the next picture opens it and the pictures are shown again.
    codec.Now = ScriptedCodec::Mode::Working;
    steps(45);
    EXPECT_EQ(told(), 1u);
    EXPECT_NE(buffer.Shown(), nullptr);
    // Gone again later: told again, once.
    codec.Now = ScriptedCodec::Mode::Missing;
    buffer.SetDelay(1);
    steps(60);
    ASSERT_EQ(told(), 2u);
    EXPECT_EQ(heard[1], missing);

    // Another cause: a stream that opens but fails at once is told with its reason, once, and
    // again not after the buffer empties while it still fails.
    codec.Now = ScriptedCodec::Mode::Broken;
    buffer.SetDelay(1);
    steps(60);
    ASSERT_EQ(told(), 3u);
    EXPECT_NE(heard[2].find("The delayed picture stopped: the delay coder could not be built"), std::string::npos) << heard[2];
    buffer.SetDelay(1);
    steps(30);
    EXPECT_EQ(told(), 3u);
    EXPECT_EQ(buffer.Shown(), nullptr);
}

}  // namespace
}  // namespace practice
