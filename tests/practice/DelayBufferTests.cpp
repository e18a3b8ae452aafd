// The delay buffer with the real H.264 coder (GStreamer) and synthetic camera pictures whose
// embedded time tells which picture is shown.

#include <gtest/gtest.h>

#include <algorithm>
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
    // Ten seconds of 720p fit 512 MB easily: full size, above the quality rate.
    auto plan = DelayBudget::Plan(1280, 720, 30, 10, 512 * Mb);
    EXPECT_FALSE(plan.Lowered);
    EXPECT_GT(plan.BitrateKbps, DelayBudget::QualityKbps(1280, 720, 30));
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

// The rate follows the delay: a delay within the replay window is planned as the window, a longer
// one gets what the budget allows for it, never more than the coder sustains, and what each
// delay would hold stays within the budget.
TEST(DelayBudget, TheRateFollowsTheLongerOfTheDelayAndTheReplayWindow) {
    constexpr std::size_t Mb = 1000 * 1000;
    struct Case {
        int width, height;
        std::size_t budgetMb;
    };
    for (const Case& size : {Case{1280, 720, 512}, Case{1920, 1080, 1024}, Case{640, 480, 64}}) {
        SCOPED_TRACE(size.width);
        const std::size_t budget = size.budgetMb * Mb;
        const int sustained = DelayBudget::CodingKbps(size.width, size.height, 30);
        int previous = 0;
        for (double delay : {600.0, 300.0, 60.0, 10.0, 1.0}) {
            SCOPED_TRACE(delay);
            const auto plan = DelayBudget::Plan(size.width, size.height, 30, delay, budget);
            EXPECT_EQ(plan.PlannedSeconds, std::max(delay, DelayBudget::DefaultReplaySeconds));
            EXPECT_LE(plan.BitrateKbps, sustained);
            EXPECT_GE(plan.BitrateKbps, previous) << "a shorter delay never gets less";
            // The replay window as well as the delay fit, with the headroom kept.
            EXPECT_LE(plan.BitrateKbps * 1000.0 / 8 * plan.PlannedSeconds, budget * DelayBudget::Headroom);
            EXPECT_STRNE(plan.Preset, "");
            previous = plan.BitrateKbps;
        }
        // Below the window the plan is the window's; past it the rate falls with the delay.
        EXPECT_EQ(DelayBudget::Plan(size.width, size.height, 30, 10, budget).BitrateKbps,
                  DelayBudget::Plan(size.width, size.height, 30, 60, budget).BitrateKbps);
        EXPECT_LT(DelayBudget::Plan(size.width, size.height, 30, 600, budget).BitrateKbps,
                  DelayBudget::Plan(size.width, size.height, 30, 300, budget).BitrateKbps);
    }
    // A ten-second delay spends far more than the rate ten minutes need.
    EXPECT_GT(DelayBudget::Plan(1280, 720, 30, 10, 512 * Mb).BitrateKbps,
              3 * DelayBudget::Plan(1280, 720, 30, 600, 512 * Mb).BitrateKbps);
    // A longer replay window lowers the rate of a short delay to what the window needs.
    const auto windowed = DelayBudget::Plan(1280, 720, 30, 10, 512 * Mb, 600);
    EXPECT_EQ(windowed.BitrateKbps, DelayBudget::Plan(1280, 720, 30, 600, 512 * Mb).BitrateKbps);
    // The colour is stored at a quarter of its resolution at every size and delay, so a clip cut
    // from the stream plays anywhere.
    for (double delay : {10.0, 600.0, 36000.0}) {
        EXPECT_FALSE(DelayBudget::Plan(1280, 720, 30, delay, 512 * Mb).FullChroma);
        EXPECT_FALSE(DelayBudget::Plan(1920, 1080, 30, delay, 1024 * Mb).FullChroma);
    }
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
    platform::GstDelayCodec _codec{"superfast", platform::GstDelayCodec::PresetChoice::Pinned};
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

// Pictures of pure noise: no coder can store them at their quality rate, so the rate cap alone
// decides how much memory they take.
platform::CameraPicture NoisePicture(int width, int height, std::int64_t index, int refreshRate) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) * height * 4);
    std::uint32_t state = static_cast<std::uint32_t>(index) * 2654435761U | 1U;
    for (std::size_t i = 0; i < pixels->size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        (*pixels)[i] = static_cast<std::uint8_t>(state);
    }
    return {width, height, static_cast<double>(index) / refreshRate, std::move(pixels)};
}

// A ten-second delay spends the budget of the replay window; a jump to ten minutes empties the
// queue and plans afresh at a far lower rate, and the full ten minutes stay within the budget.
// Five pictures a second keep the ten minutes short to code.
TEST_F(DelayBufferTest, TheRateFollowsTheDelayAndTenMinutesStayWithinTheBudget) {
    constexpr int Rate = 5;
    constexpr std::size_t Budget = 16 * 1000 * 1000;
    DelayBuffer buffer(_codec, Budget);
    std::int64_t index = 0;
    std::size_t peak = 0;
    auto run = [&](double seconds) {
        const std::uint64_t before = buffer.EncodedBytes();
        for (const std::int64_t end = index + static_cast<std::int64_t>(seconds * Rate); index < end; ++index) {
            const double now = static_cast<double>(index) / Rate;
            buffer.WaitUntilDecoded(now, 5);
            buffer.Push(NoisePicture(Width, Height, index, Rate), Rate);
            buffer.Update(now);
            peak = std::max(peak, buffer.StoredBytes());
        }
        buffer.WaitUntilEncoded(5);
        return (buffer.EncodedBytes() - before) / seconds;
    };
    buffer.SetDelay(10);
    const double shortRate = run(20);
    const int shortCap = buffer.Plan().BitrateKbps;
    ASSERT_NE(buffer.Shown(), nullptr);
    EXPECT_LE(peak, Budget);

    buffer.SetDelay(600);
    EXPECT_TRUE(buffer.Empty());
    const std::int64_t jumped = index;
    const double longRate = run(610);
    const int longCap = buffer.Plan().BitrateKbps;
    EXPECT_FALSE(buffer.Plan().Lowered);
    EXPECT_EQ(longCap, DelayBudget::Plan(Width, Height, Rate, 600, Budget).BitrateKbps);
    // Planned for a tenth of the seconds, the short delay gets about ten times the rate.
    EXPECT_GT(shortCap, 5 * longCap);
    EXPECT_GT(shortRate, 5 * longRate);
    // Each stream keeps to its cap (the encoder's buffer of a second aside).
    EXPECT_LE(shortRate, shortCap * 1000.0 / 8 * 1.1);
    EXPECT_LE(longRate, longCap * 1000.0 / 8 * 1.1);
    // Ten minutes held: most of the budget is spent, none of it is overrun.
    EXPECT_LE(peak, Budget);
    EXPECT_GT(buffer.StoredBytes(), Budget / 2);
    // The delay is still exact: the picture shown was captured ten minutes ago.
    ASSERT_NE(buffer.Shown(), nullptr);
    const double now = static_cast<double>(index - 1) / Rate;
    EXPECT_NEAR(buffer.Shown()->CaptureTime, now - 600, 1e-6);
    EXPECT_GT(buffer.Shown()->CaptureTime, static_cast<double>(jumped) / Rate - 1e-6);
}

// Replay starts from key pictures, so they are at most the configured spacing apart, whatever
// the picture rate.
TEST_F(DelayBufferTest, KeyPicturesAreAtMostTheirSpacingApart) {
    struct Case {
        double spacing;
        int rate;
    };
    for (const Case& c : {Case{1.0, 30}, Case{0.5, 30}, Case{1.0, 25}, Case{0.5, 25}}) {
        SCOPED_TRACE(c.spacing);
        SCOPED_TRACE(c.rate);
        platform::DelayStreamConfig config;
        config.Width = Width;
        config.Height = Height;
        config.RefreshRate = c.rate;
        config.BitrateKbps = 2000;
        config.Quality = DelayBudget::QualityFactor;
        config.KeyPictureSeconds = c.spacing;
        auto stream = _codec.Open(config);
        ASSERT_NE(stream, nullptr);
        platform::SyntheticPicture pictures(Width, Height, c.rate);
        for (int i = 0; i < 4 * c.rate; ++i) {
            auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(Width) * Height * 4);
            pictures.Render(i, *pixels);
            stream->WaitForEncoded(5);
            ASSERT_TRUE(stream->Push({Width, Height, pictures.CaptureTime(i), std::move(pixels)}));
        }
        ASSERT_TRUE(stream->WaitForEncoded(5));
        EXPECT_FALSE(stream->Failure());
        // Four seconds hold several key pictures; none further apart than the spacing.
        EXPECT_GT(stream->LongestKeyInterval(), 0.0);
        EXPECT_LE(stream->LongestKeyInterval(), c.spacing + 1e-6);
        EXPECT_EQ(stream->DroppedPictures(), 0u);
    }
}

// Settings given beside the preset reach the encoder: a high minimum quantizer stores the same
// noisy pictures in far fewer bytes than the quality factor alone would.
TEST(GstDelayCodecOptions, EncoderSettingsBesideThePresetReachTheEncoder) {
    std::uint64_t bytes[2] = {};
    for (int withOptions = 0; withOptions < 2; ++withOptions) {
        SCOPED_TRACE(withOptions);
        platform::GstDelayCodec codec("ultrafast", platform::GstDelayCodec::PresetChoice::Pinned);
        platform::DelayStreamConfig config;
        config.Width = 320;
        config.Height = 240;
        config.BitrateKbps = 20000;
        config.Quality = DelayBudget::QualityFactor;
        if (withOptions) config.EncoderOptions = "qpmin=45";
        auto stream = codec.Open(config);
        ASSERT_NE(stream, nullptr);
        for (int i = 0; i < 30; ++i) {
            ASSERT_TRUE(stream->WaitForEncoded(5));
            ASSERT_TRUE(stream->Push(NoisePicture(320, 240, i, 30)));
        }
        ASSERT_TRUE(stream->WaitForEncoded(5));
        EXPECT_FALSE(stream->Failure());
        bytes[withOptions] = stream->EncodedBytes();
    }
    EXPECT_GT(bytes[1], 0u);
    EXPECT_LT(bytes[1] * 4, bytes[0]);
}

// The stored pictures keep the camera's colours in both colour resolutions and at a size that
// is neither a multiple of sixteen nor of four in its colour planes: four coloured quarters come
// back near their colours (a swap of the two colour planes would turn red into blue), each
// picture at the capture time it went in with.
TEST(GstDelayCodecColours, PicturesComeBackInTheirColoursAndOrder) {
    struct Colour {
        std::uint8_t R, G, B;
    };
    const Colour quarters[4] = {{220, 40, 40}, {40, 200, 60}, {50, 60, 230}, {240, 200, 150}};
    const int width = 322, height = 182;
    auto picture = [&](std::int64_t index) {
        auto pixels = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Colour& c = quarters[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
                auto* p = pixels->data() + (static_cast<std::size_t>(y) * width + x) * 4;
                p[0] = c.R;
                p[1] = c.G;
                p[2] = c.B;
                p[3] = 255;
            }
        return platform::CameraPicture{width, height, 5.0 + index / 30.0, std::move(pixels)};
    };
    for (const bool fullChroma : {false, true}) {
        SCOPED_TRACE(fullChroma ? "4:4:4" : "4:2:0");
        platform::GstDelayCodec codec("ultrafast", platform::GstDelayCodec::PresetChoice::Pinned);
        platform::DelayStreamConfig config;
        config.Width = width;
        config.Height = height;
        config.BitrateKbps = 4000;
        config.Quality = DelayBudget::QualityFactor;
        config.FullChroma = fullChroma;
        auto stream = codec.Open(config);
        ASSERT_NE(stream, nullptr);
        const int count = 10;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(stream->WaitForEncoded(5));
            ASSERT_TRUE(stream->Push(picture(i)));
        }
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(stream->WaitForDecoded(5.0 + i / 30.0, 5)) << i;
            auto decoded = stream->TakeDecoded(1e9);
            ASSERT_TRUE(decoded.has_value()) << i;
            EXPECT_NEAR(decoded->CaptureTime, 5.0 + i / 30.0, 1e-6);
            ASSERT_EQ(decoded->Rgba->size(), static_cast<std::size_t>(width) * height * 4);
            for (int q = 0; q < 4; ++q) {
                const int x = (q & 1) ? width * 3 / 4 : width / 4;
                const int y = (q & 2) ? height * 3 / 4 : height / 4;
                const auto* p = decoded->Rgba->data() + (static_cast<std::size_t>(y) * width + x) * 4;
                EXPECT_NEAR(p[0], quarters[q].R, 4) << "quarter " << q;
                EXPECT_NEAR(p[1], quarters[q].G, 4) << "quarter " << q;
                EXPECT_NEAR(p[2], quarters[q].B, 4) << "quarter " << q;
                EXPECT_EQ(p[3], 255);
            }
        }
        EXPECT_FALSE(stream->Failure());
        EXPECT_EQ(stream->DroppedPictures(), 0u);
    }
}

// A coder that takes longer per picture than the picture rate allows steps down: the stream
// lowers its rate cap while it runs (and goes on coding every picture), and the codec opens the
// next stream a preset faster. A pinned codec does neither. A thousand pictures a second are more
// than any machine codes at 640x480, so the test does not depend on the machine's speed.
TEST(GstDelayCodecStepDown, ACoderFallingBehindLowersItsRateAndTheNextPreset) {
    for (auto choice : {platform::GstDelayCodec::PresetChoice::StepDown, platform::GstDelayCodec::PresetChoice::Pinned}) {
        const bool stepDown = choice == platform::GstDelayCodec::PresetChoice::StepDown;
        SCOPED_TRACE(stepDown);
        platform::GstDelayCodec codec("superfast", choice);
        platform::DelayStreamConfig config;
        config.Width = 640;
        config.Height = 480;
        config.RefreshRate = 1000;
        config.BitrateKbps = 8000;
        config.Quality = DelayBudget::QualityFactor;
        config.Preset = "superfast";
        auto stream = codec.Open(config);
        ASSERT_NE(stream, nullptr);
        platform::SyntheticPicture pictures(640, 480, 1000);
        for (int i = 0; i < 90; ++i) {
            auto pixels = std::make_shared<std::vector<std::uint8_t>>(640u * 480u * 4u);
            pictures.Render(i, *pixels);
            // Each picture waits for the one before, so what is measured is the coding alone.
            ASSERT_TRUE(stream->WaitForEncoded(5));
            ASSERT_TRUE(stream->Push({640, 480, pictures.CaptureTime(i), std::move(pixels)}));
        }
        ASSERT_TRUE(stream->WaitForEncoded(5));
        EXPECT_FALSE(stream->Failure());
        EXPECT_EQ(stream->DroppedPictures(), 0u);
        if (stepDown) {
            EXPECT_LT(stream->BitrateKbps(), config.BitrateKbps);
            EXPECT_GE(stream->BitrateKbps(), config.BitrateKbps / 4);
            EXPECT_EQ(codec.Preset(), "ultrafast");
        } else {
            EXPECT_EQ(stream->BitrateKbps(), config.BitrateKbps);
            EXPECT_EQ(codec.Preset(), "superfast");
        }
    }
}

// A coder that is missing (opens nothing, as with its encoder plugin gone), works (the real
// coder) or is broken (the real coder asked for a preset x264 does not know, so its stream fails
// at once), as the test sets it.
class ScriptedCodec final : public platform::DelayCodec {
public:
    enum class Mode { Missing, Working, Broken };
    Mode Now = Mode::Missing;
    std::unique_ptr<platform::DelayStream> Open(const platform::DelayStreamConfig& config) override {
        switch (Now) {
            case Mode::Missing: return nullptr;
            case Mode::Working: return _working.Open(config);
            case Mode::Broken: {
                auto broken = config;
                broken.Preset = "no-such-preset";
                return _working.Open(broken);
            }
        }
        return nullptr;
    }

private:
    platform::GstDelayCodec _working{"superfast", platform::GstDelayCodec::PresetChoice::Pinned};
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
