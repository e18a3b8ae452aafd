// The SDL sound output on SDL's "dummy" audio driver, which plays into nothing at real speed, so
// these run on machines without sound. Queue sizes are read with the device paused, where SDL
// takes nothing from the queue.

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/App.h"
#include "engine/AudioPlayer.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/TestApp.h"
#include "platform/desktop/SdlAudioOutput.h"

namespace {

namespace fs = std::filesystem;
using platform::SdlAudioOutput;

// Appends the low `bytes` bytes of value, least significant first, as WAV fields need: 44100 in 2
// bytes gives 0x44, 0xAC.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A PCM WAV of `frames` frames of a square wave.
std::vector<std::uint8_t> Wav(int rate, int channels, int bits, int frames) {
    // One frame holds a sample for every channel: 16-bit stereo gives 2 * 16 / 8 = 4 bytes, so
    // 4800 frames make 19200 data bytes.
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(channels * bits / 8);
    const std::uint32_t dataBytes = frameBytes * static_cast<std::uint32_t>(frames);
    std::vector<std::uint8_t> out;
    for (char c : std::string("RIFF")) out.push_back(static_cast<std::uint8_t>(c));
    // The RIFF size leaves out its own tag and size field: the 44-byte header less those 8 bytes
    // is 36, plus the samples.
    PutLe(out, 36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, static_cast<std::uint32_t>(channels), 2);
    PutLe(out, static_cast<std::uint32_t>(rate), 4);
    PutLe(out, static_cast<std::uint32_t>(rate) * frameBytes, 4);
    PutLe(out, frameBytes, 2);
    PutLe(out, static_cast<std::uint32_t>(bits), 2);
    for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
    PutLe(out, dataBytes, 4);
    for (int f = 0; f < frames; ++f) {
        // The level flips every 20 frames, so a period is 40 frames, about 1100 Hz at a rate of
        // 44100.
        const bool high = (f / 20) % 2 == 0;
        for (int c = 0; c < channels; ++c) {
            // 8-bit WAV samples are unsigned around 128, so the levels are 128 + 72 and 128 - 72.
            // 16-bit ones are signed, and the mask keeps the low half of the two's complement,
            // -8000 becoming 0xE0C0.
            if (bits == 8) PutLe(out, high ? 200 : 56, 1);
            else PutLe(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(high ? 8000 : -8000)) & 0xFFFF, 2);
        }
    }
    return out;
}

// Gives each test the dummy driver, a scratch folder named after the process id, and log lines
// collected by level. The driver hint has to be in place before a test constructs its output, and
// TearDown undoes all three so that later tests in the process start afresh.
class SdlAudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Override priority makes the hint win over an SDL_AUDIODRIVER set in the environment.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        _dir = fs::temp_directory_path() / ("stepback-audio-" + std::to_string(::getpid()));
        fs::create_directories(_dir);
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view line) {
            if (level == engine::LogLevel::Error) _errors.emplace_back(line);
            if (level == engine::LogLevel::Warning) _warnings.emplace_back(line);
        });
    }
    void TearDown() override {
        // The sink captures the fixture, so it has to go before the fixture is destroyed.
        engine::Log::SetSink({});
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        fs::remove_all(_dir);
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = _dir / name;
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before the path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    static engine::AudioClip Clip(const std::string& name, const std::string& path) {
        engine::AudioClip clip;
        clip.Name = name;
        clip.Path = path;
        return clip;
    }
    static std::uint32_t Queued(const SdlAudioOutput& out) { return SDL_GetQueuedAudioSize(out.DeviceId()); }

    fs::path _dir;
    std::vector<std::string> _errors;
    std::vector<std::string> _warnings;
};

TEST_F(SdlAudioOutputTest, PlayingAClipQueuesItsFramesInTheDevicesFormat) {
    struct Case {
        int rate, channels, bits, frames;
    };
    // The click's own format, 8-bit at half the rate, and stereo at 48 kHz (resampled by SDL).
    const Case cases[] = {{44100, 1, 16, 1543}, {22050, 1, 8, 2205}, {48000, 2, 16, 4800}};
    SdlAudioOutput out;
    ASSERT_TRUE(out.IsOpen());
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
    SDL_PauseAudioDevice(out.DeviceId(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch, " + std::to_string(c.bits) + " bit");
        const std::string path = Write("clip" + std::to_string(c.rate) + ".wav", Wav(c.rate, c.channels, c.bits, c.frames));
        const engine::AudioClip clip = Clip("clip", path);
        // Taken as a difference, so the check holds whatever earlier clips left in the output's
        // own count.
        const std::size_t before = out.QueuedBytes();
        out.Play(clip, 1.0f);
        // Resampling keeps the duration, so frames scale with the rates: for a 44100 Hz device,
        // 4800 frames at 48000 Hz become 4410. The 2 percent margin allows for a resampler that
        // does not land on the exact count.
        const double expectedFrames = static_cast<double>(c.frames) * SdlAudioOutput::Frequency / c.rate;
        const double queuedFrames = static_cast<double>(Queued(out)) / SdlAudioOutput::FrameBytes;
        EXPECT_NEAR(queuedFrames, expectedFrames, expectedFrames * 0.02);
        EXPECT_EQ(out.QueuedBytes() - before, Queued(out));
        out.Stop(clip);
        EXPECT_EQ(Queued(out), 0u);
    }
    // The record keeps one entry per Play, even for clips that were stopped.
    EXPECT_EQ(out.Played(), (std::vector<std::string>{"clip", "clip", "clip"}));
    EXPECT_TRUE(_errors.empty());
}

TEST_F(SdlAudioOutputTest, OverlappingClipsAreMixedAndStopEndsOnlyTheStoppedOne) {
    SdlAudioOutput out;
    ASSERT_TRUE(out.IsOpen());
    SDL_PauseAudioDevice(out.DeviceId(), 1);
    const engine::AudioClip shortClip = Clip("short", Write("short.wav", Wav(44100, 1, 16, 1000)));
    const engine::AudioClip longClip = Clip("long", Write("long.wav", Wav(44100, 1, 16, 3000)));
    const std::uint32_t frame = SdlAudioOutput::FrameBytes;

    out.Play(shortClip, 1.0f);
    out.Play(shortClip, 0.5f);
    EXPECT_EQ(Queued(out), 1000 * frame) << "a second play sounds together with the first, not after it";
    // Mixing makes the queue as long as its longest clip, 3000 frames here, not the sum of 5000.
    out.Play(longClip, 1.0f);
    EXPECT_EQ(Queued(out), 3000 * frame);
    out.Stop(longClip);
    EXPECT_EQ(Queued(out), 1000 * frame) << "the short clips keep playing";
    // A single Stop ends both plays of the short clip.
    out.Stop(shortClip);
    EXPECT_EQ(Queued(out), 0u);
    EXPECT_EQ(out.Played().size(), 3u);
}

TEST_F(SdlAudioOutputTest, ARunningDevicePlaysTheQueueOutAndTakesTheNextClip) {
    SdlAudioOutput out;
    ASSERT_TRUE(out.IsOpen());
    const engine::AudioClip clip = Clip("click", Write("click.wav", Wav(44100, 1, 16, 1543)));
    out.Play(clip, 1.0f);
    EXPECT_GT(out.QueuedBytes(), 0u);
    // The clip lasts about 35 ms, so the deadline matters only if the device stalls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Queued(out) > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(Queued(out), 0u) << "the dummy device did not play the queue";
    // Pausing first keeps the device from taking frames between the play and the count.
    SDL_PauseAudioDevice(out.DeviceId(), 1);
    out.Play(clip, 1.0f);
    EXPECT_EQ(Queued(out), 1543 * SdlAudioOutput::FrameBytes) << "a finished clip is not mixed in again";
}

TEST_F(SdlAudioOutputTest, ABadClipIsALoggedErrorOnceAndPlaysNothing) {
    std::vector<std::uint8_t> truncated = Wav(44100, 1, 16, 100);
    // Thirty bytes end inside the byte-rate field, which starts at offset 28, so the format chunk
    // is incomplete and no data chunk follows.
    truncated.resize(30);
    const std::string cases[] = {
        (_dir / "missing.wav").string(),
        Write("text.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'}),
        Write("truncated.wav", truncated),
        Write("empty.wav", {}),
        "",
    };
    SdlAudioOutput out;
    ASSERT_TRUE(out.IsOpen());
    SDL_PauseAudioDevice(out.DeviceId(), 1);
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        // Every case uses the same clip name and must still log an error of its own.
        _errors.clear();
        const engine::AudioClip clip = Clip("bad", path);
        out.Play(clip, 1.0f);
        out.Play(clip, 1.0f);
        ASSERT_EQ(_errors.size(), 1u) << "reported once, not at every play";
        // Searching for an empty path would match any message, so that case looks for the wording
        // instead.
        EXPECT_NE(_errors[0].find(path.empty() ? "without a file" : path), std::string::npos) << _errors[0];
        EXPECT_EQ(Queued(out), 0u);
        out.Stop(clip);
    }
    EXPECT_EQ(out.QueuedBytes(), 0u);

    // A good clip still plays afterwards.
    out.Play(Clip("good", Write("good.wav", Wav(44100, 1, 16, 500))), 1.0f);
    EXPECT_EQ(Queued(out), 500 * SdlAudioOutput::FrameBytes);
}

TEST_F(SdlAudioOutputTest, WithoutASoundDriverItIsSilentButRecordsWhatWasPlayed) {
    // Replaces the fixture's dummy driver, and must come before the output is constructed;
    // TearDown resets the same hint.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
    SdlAudioOutput out;
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(_warnings.empty());
    const engine::AudioClip clip = Clip("click", Write("click.wav", Wav(44100, 1, 16, 100)));
    out.Play(clip, 1.0f);
    out.Stop(clip);
    EXPECT_EQ(out.Played(), std::vector<std::string>{"click"});
    EXPECT_EQ(out.QueuedBytes(), 0u);
    EXPECT_TRUE(_errors.empty());
}

TEST_F(SdlAudioOutputTest, AnAudioPlayerOfTheAppIsHeardThroughTheOutput) {
    SdlAudioOutput out;
    ASSERT_TRUE(out.IsOpen());
    SDL_PauseAudioDevice(out.DeviceId(), 1);
    engine::TestApp t;
    t.GetApp().SetAudioOutput(&out);
    engine::Node& node = t.Scenes().Survivors().CreateRoot("click");
    auto& player = node.AddComponent<engine::AudioPlayer>();
    engine::AudioClip clip = Clip("click", Write("click.wav", Wav(44100, 1, 16, 1543)));
    // Set by hand to match the samples: 1543 / 44100 is about 0.035 seconds.
    clip.Length = 0.035;
    player.SetClip(clip);
    player.Play();
    EXPECT_EQ(out.Played(), std::vector<std::string>{"click"});
    EXPECT_EQ(Queued(out), 1543 * SdlAudioOutput::FrameBytes);
    player.Stop();
    EXPECT_EQ(Queued(out), 0u);
    // The app was given the address of a local, so it is detached before either goes out of scope.
    t.GetApp().SetAudioOutput(nullptr);
}

}  // namespace
