// The GStreamer video player against media made at test time: ready without playing, media
// information, seeking, speed, looping with a finished report per pass, sound-only media, and
// media that cannot be played (each must end in a log line naming the cause and no ready event).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "platform/gst/player/GstVideoPlayer.h"
#include "platform/gst/player/LoopbackFileServer.h"
#include "platform/gst/player/TestMedia.h"

namespace {

using platform::GstVideoPlayer;
using platform::VideoPlayerEvent;
using testing_media::TestMedia;

// Seconds on the steady clock, which changes to the system time do not move. Only differences
// between two readings mean anything.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Collects the log lines written while it lives.
class LogCapture {
public:
    // The sink keeps a pointer to this object, so the object must stay where it was made until the
    // destructor takes the sink away. The lock lets a line arrive from another thread while All is
    // reading.
    LogCapture() {
        engine::Log::SetSink([this](engine::LogLevel level, std::string_view line) {
            std::lock_guard guard(_lock);
            _lines.emplace_back(std::string(engine::Log::LevelName(level)) + " " + std::string(line));
        });
    }
    // Without this the log would go on calling into a dead object. The tests declare the capture
    // before the Harness, so the player is destroyed first and its last lines still have somewhere
    // to go.
    ~LogCapture() { engine::Log::SetSink({}); }
    std::string All() const {
        std::lock_guard guard(_lock);
        std::string all;
        for (const auto& line : _lines) all += line + "\n";
        return all;
    }

private:
    // Mutable so that All, which is const, can lock it.
    mutable std::mutex _lock;
    std::vector<std::string> _lines;
};

// A player with a silent audio output and an event log, driven like the frame loop drives it.
struct Harness {
    GstVideoPlayer player{GstVideoPlayer::Options{GstVideoPlayer::AudioOutput::Silent, "", "test player"}};
    std::vector<VideoPlayerEvent> events;

    Harness() {
        // The listener holds a pointer to this Harness, so a Harness must not be copied or moved;
        // the tests keep each one as a local variable.
        player.SetListener([this](VideoPlayerEvent e) { events.push_back(e); });
    }
    int Count(VideoPlayerEvent kind) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (auto e : events) n += e == kind;
        return n;
    }
    // Updates at about 200 frames per second until the predicate holds or the time is up.
    bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
        const double end = Now() + seconds;
        while (Now() < end) {
            // Update runs before the check, so the predicate already sees the events and the state
            // of this step.
            player.Update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    void RunFor(double seconds) {
        // The predicate is never true, so the player is updated for the whole time and the false
        // that comes back means nothing.
        RunUntil([] { return false; }, seconds);
    }
    bool WaitReady(double seconds = 10) {
        // Looks at all events logged so far, not only new ones: if an earlier ready event is still
        // in the list, this returns true after a single Update.
        return RunUntil([this] { return Count(VideoPlayerEvent::ReadyToPlay) > 0; }, seconds);
    }
};

class GstVideoPlayerTest : public ::testing::Test {
protected:
    // The files are made once and shared by all the tests of the suite, which only play them.
    static void SetUpTestSuite() {
        media = new TestMedia();
        threeSeconds = media->Video("three.mp4", 3);
        oneSecond = media->Video("one.mp4", 1);
        soundOnly = media->AudioOnly("tone.ogg", 2);
        silence = media->AudioOnly("silence.ogg", 2, "silence");
        notMedia = media->NotMedia("notes.mp4");
    }
    // Runs after the last test; the paths are of no use from then on.
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }
    // A failed ASSERT here keeps the test body from running, so a file that could not be made is
    // reported as that and not as a player fault. The silent file is checked in the one test that
    // plays it.
    void SetUp() override {
        ASSERT_FALSE(threeSeconds.empty()) << "test video could not be made";
        ASSERT_FALSE(oneSecond.empty());
        ASSERT_FALSE(soundOnly.empty()) << "test sound could not be made";
    }

    static inline TestMedia* media = nullptr;
    static inline std::string threeSeconds, oneSecond, soundOnly, silence, notMedia;
};

TEST_F(GstVideoPlayerTest, OpensPausedAndReportsReadyWithMediaInformation) {
    Harness h;
    ASSERT_TRUE(h.player.Open(threeSeconds));
    // Open returns before the media is ready; the rest happens while the player is being updated.
    EXPECT_FALSE(h.player.IsPrepared());
    EXPECT_LT(h.player.Duration(), 0) << "duration is unknown before ready";
    ASSERT_TRUE(h.WaitReady());
    EXPECT_EQ(h.Count(VideoPlayerEvent::ReadyToPlay), 1);
    EXPECT_TRUE(h.player.IsPrepared());
    EXPECT_NEAR(h.player.Duration(), 3.0, 0.1);
    EXPECT_NEAR(h.player.SeekableRange().Start, 0.0, 1e-6);
    EXPECT_NEAR(h.player.SeekableRange().End, 3.0, 0.1);
    EXPECT_EQ(h.player.VideoWidth(), 320);
    EXPECT_EQ(h.player.VideoHeight(), 240);
    // The first picture is in the texture when ready is raised.
    ASSERT_EQ(h.player.Texture()->Width(), 320);
    // Four bytes for each pixel: 320 x 240 x 4 = 307,200.
    EXPECT_EQ(h.player.Texture()->Pixels().size(), 320u * 240u * 4u);

    // Opening does not start playback.
    h.RunFor(0.4);
    EXPECT_FALSE(h.player.IsPlaying());
    EXPECT_NEAR(h.player.CurrentTime(), 0.0, 0.05);
    EXPECT_EQ(h.Count(VideoPlayerEvent::ReadyToPlay), 1) << "ready is raised once per open";
}

TEST_F(GstVideoPlayerTest, PlayAdvancesPauseHoldsAndSeekLandsExactly) {
    Harness h;
    ASSERT_TRUE(h.player.Open(threeSeconds));
    ASSERT_TRUE(h.WaitReady());
    // The texture already holds the first picture at ready, so only a higher version shows that
    // playing brought another.
    const auto firstVersion = h.player.Texture()->Version();
    h.player.Play();
    EXPECT_TRUE(h.player.IsPlaying());
    ASSERT_TRUE(h.RunUntil([&] { return h.player.CurrentTime() > 0.5; }, 5));
    EXPECT_GT(h.player.Texture()->Version(), firstVersion) << "playing hands new pictures to the texture";

    h.player.Pause();
    EXPECT_FALSE(h.player.IsPlaying());
    // Gives the pause time to settle before the time is sampled; the next 0.4 s must then leave it
    // where it is.
    h.RunFor(0.1);
    const double paused = h.player.CurrentTime();
    h.RunFor(0.4);
    EXPECT_NEAR(h.player.CurrentTime(), paused, 0.02) << "time stands still while paused";

    // A seek while paused moves there exactly, stays paused and shows the picture there.
    const auto beforeSeek = h.player.Texture()->Version();
    // The version was read before this call, so the wait below can only end on a picture that
    // arrived after the seek.
    h.player.Seek(2.0);
    // No Update has run since the seek: the player reports the target time at once, before the
    // picture there has arrived.
    EXPECT_NEAR(h.player.CurrentTime(), 2.0, 0.01);
    ASSERT_TRUE(h.RunUntil([&] { return h.player.Texture()->Version() > beforeSeek; }, 5));
    h.RunFor(0.3);
    EXPECT_FALSE(h.player.IsPlaying());
    EXPECT_NEAR(h.player.CurrentTime(), 2.0, 0.04);

    // Seeks are clamped to the media.
    h.player.Seek(-5);
    h.RunFor(0.1);
    EXPECT_NEAR(h.player.CurrentTime(), 0.0, 0.04);
}

TEST_F(GstVideoPlayerTest, SeekAndPlayRequestedBeforeReadyApplyWhenReady) {
    Harness h;
    ASSERT_TRUE(h.player.Open(threeSeconds));
    // Neither request can act yet. The player keeps both and applies them when ready: the position
    // first shows in the time check below, the playing state right after the wait.
    h.player.Seek(1.0);
    h.player.Play();
    EXPECT_FALSE(h.player.IsPlaying()) << "not playing before the media is ready";
    ASSERT_TRUE(h.WaitReady());
    EXPECT_TRUE(h.player.IsPlaying());
    h.RunFor(0.3);
    // About 0.3 s of playing from 1.0 gives roughly 1.3. Without the kept seek the time would
    // still be below 1.0; the upper bound leaves room for a slow machine.
    EXPECT_GT(h.player.CurrentTime(), 1.0);
    EXPECT_LT(h.player.CurrentTime(), 2.0);
}

TEST_F(GstVideoPlayerTest, PlaybackRateChangesTheSpeedOfTime) {
    struct Case {
        float rate;
        double expected;  // media seconds per real second
    };
    for (const Case c : {Case{1.0f, 1.0}, Case{2.0f, 2.0}, Case{0.5f, 0.5}}) {
        // A new player for each rate, so that each starts from the beginning at the normal speed.
        // At rate 2 the 1.05 s of playing use about 2.1 s of the three, so the end is not reached.
        Harness h;
        ASSERT_TRUE(h.player.Open(threeSeconds));
        ASSERT_TRUE(h.WaitReady());
        h.player.SetPlaybackRate(c.rate);
        EXPECT_FLOAT_EQ(h.player.PlaybackRate(), c.rate);
        h.player.Play();
        h.RunFor(0.25);  // past the start-up of the clock
        const double t0 = h.player.CurrentTime();
        const double r0 = Now();
        h.RunFor(0.8);
        // Divides by the real time that passed, not by the 0.8 s asked for, because the sleeps can
        // overrun. At rate 2, 1.6 s of media in 0.8 s gives 2.
        const double speed = (h.player.CurrentTime() - t0) / (Now() - r0);
        // The margins are 0.3 at rate 1, 0.5 at rate 2 and 0.2 at rate 0.5. The accepted ranges,
        // 0.7 to 1.3, 1.5 to 2.5 and 0.3 to 0.7, do not overlap, so one speed cannot pass for
        // another.
        EXPECT_NEAR(speed, c.expected, 0.2 * c.expected + 0.1) << "rate " << c.rate;
        EXPECT_TRUE(h.player.IsPlaying());
    }
    Harness h;
    // Nothing is open here: the rate can be set without media, and a refused value leaves the
    // starting rate of 1 in place.
    h.player.SetPlaybackRate(0);
    h.player.SetPlaybackRate(-1);
    EXPECT_FLOAT_EQ(h.player.PlaybackRate(), 1.0f) << "rates at or below zero are refused";
}

TEST_F(GstVideoPlayerTest, EndRaisesFinishedAndStaysAtTheEndUntilPlayedAgain) {
    Harness h;
    ASSERT_TRUE(h.player.Open(oneSecond));
    ASSERT_TRUE(h.WaitReady());
    h.player.Play();
    ASSERT_TRUE(h.RunUntil([&] { return h.Count(VideoPlayerEvent::FinishedPlaying) > 0; }, 6));
    EXPECT_FALSE(h.player.IsPlaying());
    // Keeps updating at the end of the media, where a player that reported its end on each Update
    // would be caught by the count.
    h.RunFor(0.3);
    EXPECT_EQ(h.Count(VideoPlayerEvent::FinishedPlaying), 1);
    EXPECT_NEAR(h.player.CurrentTime(), h.player.Duration(), 0.05);

    // Play at the end starts again from the beginning.
    h.player.Play();
    EXPECT_TRUE(h.player.IsPlaying());
    h.RunFor(0.2);
    // A restart puts the time near 0.2; going on from the end would leave it near 1.
    EXPECT_LT(h.player.CurrentTime(), 0.5);
    EXPECT_TRUE(h.player.IsPlaying());
}

TEST_F(GstVideoPlayerTest, LoopRaisesFinishedAtEveryPassAndGoesOn) {
    Harness h;
    ASSERT_TRUE(h.player.Open(oneSecond));
    // Set before ready, to show that the setting is kept until the media can play.
    h.player.SetLooping(true);
    ASSERT_TRUE(h.WaitReady());
    h.player.SetPlaybackRate(2);  // two passes per second keeps the test short
    h.player.Play();
    // Three passes of one second at double speed take about 1.5 s; the rest of the 8 s is slack.
    ASSERT_TRUE(h.RunUntil([&] { return h.Count(VideoPlayerEvent::FinishedPlaying) >= 3; }, 8));
    EXPECT_TRUE(h.player.IsPlaying());
    // At double speed this is about 0.2 s of media, well inside the next pass.
    h.RunFor(0.1);
    EXPECT_LT(h.player.CurrentTime(), h.player.Duration()) << "the loop went back to the start";
    EXPECT_EQ(h.Count(VideoPlayerEvent::ErrorOccurred), 0);
}

TEST_F(GstVideoPlayerTest, SoundOnlyMediaPlaysWithAnEmptyPicture) {
    Harness h;
    ASSERT_TRUE(h.player.Open(soundOnly));
    ASSERT_TRUE(h.WaitReady());
    EXPECT_NEAR(h.player.Duration(), 2.0, 0.1);
    // Without a picture the size is 0 by 0, yet ready is still raised and time still runs.
    EXPECT_EQ(h.player.VideoWidth(), 0);
    EXPECT_EQ(h.player.VideoHeight(), 0);
    h.player.Play();
    ASSERT_TRUE(h.RunUntil([&] { return h.player.CurrentTime() > 0.3; }, 5));
    EXPECT_EQ(h.player.Texture()->Width(), 0);
    h.player.SetMuted(true);
    EXPECT_TRUE(h.player.IsMuted());
}

TEST_F(GstVideoPlayerTest, TheLevelFollowsTheSoundWhilePlayingAndIsSilenceOtherwise) {
    // The tones are audiotestsrc's sine at 0.8 of full scale: RMS 0.8 / sqrt(2), peak 0.8.
    struct Case {
        const char* what;
        std::string file;
        // The bounds lie around the expected RMS of 0.8 / 1.414 = 0.566. The silent file must stay
        // at or below 0.001.
        float rmsAtLeast, rmsAtMost;
    } cases[] = {
        {"a tone alone", soundOnly, 0.45f, 0.7f},
        {"a video's tone", threeSeconds, 0.45f, 0.7f},
        {"a silent file", silence, 0, 0.001f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.empty());
        Harness h;
        ASSERT_TRUE(h.player.Open(c.file));
        ASSERT_TRUE(h.WaitReady());
        // Compared with a default AudioLevel, which stands for silence in this test.
        EXPECT_EQ(h.player.Level(), platform::AudioLevel{}) << "ready, not playing";
        h.player.Play();
        ASSERT_TRUE(h.RunUntil([&] { return h.player.CurrentTime() > 0.3; }, 5));
        // Start at the opposite ends, so the first sample replaces both.
        float lowest = 1, highest = 0;
        // Samples the level after each Update from about 0.3 s to 1.2 s of media time. Keeping
        // both extremes means that a single dropout or spike in that stretch fails the bounds
        // below.
        h.RunUntil(
            [&] {
                const auto level = h.player.Level();
                lowest = std::min(lowest, level.Rms);
                highest = std::max(highest, level.Rms);
                // The RMS of a signal cannot exceed its peak.
                EXPECT_GE(level.Peak, level.Rms);
                return h.player.CurrentTime() > 1.2;
            },
            5);
        EXPECT_GE(lowest, c.rmsAtLeast);
        EXPECT_LE(highest, c.rmsAtMost);
        h.player.SetMuted(true);
        // No Update runs between the call and this check, so muting has to act on the reported
        // level at once.
        EXPECT_EQ(h.player.Level(), platform::AudioLevel{}) << "muted";
        h.player.SetMuted(false);
        // Unmuting is just as immediate: the level must be back without waiting for new sound.
        EXPECT_GE(h.player.Level().Rms, c.rmsAtLeast);
        h.player.Pause();
        EXPECT_EQ(h.player.Level(), platform::AudioLevel{}) << "paused";
        h.RunFor(0.2);
        EXPECT_EQ(h.player.Level(), platform::AudioLevel{}) << "paused a while";
        // Played again, the level comes back; at the end it is silence again.
        h.player.Play();
        // After a pause the level may take a moment to return, hence a wait here where unmuting
        // had a direct check.
        EXPECT_TRUE(h.RunUntil([&] { return h.player.Level().Rms >= c.rmsAtLeast; }, 2));
        ASSERT_TRUE(h.RunUntil([&] { return h.Count(VideoPlayerEvent::FinishedPlaying) > 0; }, 5));
        EXPECT_EQ(h.player.Level(), platform::AudioLevel{}) << "at the end";
    }
}

TEST_F(GstVideoPlayerTest, FrameReadyReportsEveryDecodedPicture) {
    Harness h;
    // The cover maker's way: muted, reports on, and the picture taken at the fifth report.
    int reports = 0;
    int coverWidth = 0;
    std::uint64_t coverBrightness = 0;
    // This replaces the listener set by the Harness, so it has to log the events itself; otherwise
    // Count, and WaitReady with it, would see nothing.
    h.player.SetListener([&](VideoPlayerEvent e) {
        h.events.push_back(e);
        // The order matters: reports is only raised when the event is FrameReady, and of those
        // only the fifth goes on to read the texture.
        if (e != VideoPlayerEvent::FrameReady || ++reports != 5) return;
        // Read inside the event, while the texture holds the picture being reported; after the
        // wait it could already hold a later one.
        coverWidth = h.player.Texture()->Width();
        for (const auto byte : h.player.Texture()->Pixels()) coverBrightness += byte;
    });
    h.player.SetMuted(true);
    // Turned on before Open, so that the pictures decoded on the way to ready are counted too.
    h.player.SetFrameReadyEvents(true);
    ASSERT_TRUE(h.player.Open(oneSecond));
    ASSERT_TRUE(h.WaitReady());
    h.player.Play();
    ASSERT_TRUE(h.RunUntil([&] { return h.Count(VideoPlayerEvent::FrameReady) >= 5; }, 5));
    // Once decoding stands still, every decoded picture has been reported.
    h.player.Pause();
    // Goes on updating after the pause so that pictures already decoded still get their report
    // before the two counts are compared.
    h.RunFor(0.3);
    EXPECT_EQ(static_cast<std::uint64_t>(h.Count(VideoPlayerEvent::FrameReady)), h.player.DecodedFrameCount());
    EXPECT_EQ(coverWidth, 320);
    EXPECT_GT(coverBrightness, 0u) << "the fifth picture is in the texture, not a blank one";
}

TEST_F(GstVideoPlayerTest, ReleaseAndReopen) {
    Harness h;
    ASSERT_TRUE(h.player.Open(oneSecond));
    ASSERT_TRUE(h.WaitReady());
    h.player.Release();
    // Without this the second WaitReady would find the ready event of the first file and return
    // too early.
    h.events.clear();
    EXPECT_FALSE(h.player.IsPrepared());
    EXPECT_EQ(h.player.Texture()->Width(), 0);
    h.player.Play();  // nothing open: no effect, no crash
    EXPECT_FALSE(h.player.IsPlaying());
    ASSERT_TRUE(h.player.Open(threeSeconds));
    ASSERT_TRUE(h.WaitReady());
    EXPECT_NEAR(h.player.Duration(), 3.0, 0.1);
}

TEST_F(GstVideoPlayerTest, AddressesOfTheWrongFormFailAtOnce) {
    for (const std::string address : {"", "relative/clip.mp4", "ftp://host/clip.mp4"}) {
        // A new capture for each address, so a line logged for one cannot satisfy the check for
        // the next.
        LogCapture log;
        Harness h;
        // The form is checked inside Open, so the call itself fails; the short run afterwards
        // shows that no ready event follows.
        const auto opened = h.player.Open(address);
        EXPECT_FALSE(opened) << address;
        h.RunFor(0.05);
        EXPECT_EQ(h.Count(VideoPlayerEvent::ReadyToPlay), 0);
        EXPECT_NE(log.All().find("neither an absolute file path nor an http(s) address"), std::string::npos) << log.All();
    }
    // A path gets the file scheme and its space becomes %20, while a web address is passed on as
    // it is. The empty fallback turns a missing result into a failed comparison.
    EXPECT_EQ(GstVideoPlayer::ToUri("/tmp/a b.mp4").value_or(""), "file:///tmp/a%20b.mp4");
    EXPECT_EQ(GstVideoPlayer::ToUri("https://127.0.0.1/v.mp4").value_or(""), "https://127.0.0.1/v.mp4");
}

TEST_F(GstVideoPlayerTest, MediaThatCannotBePlayedLogsWhyAndNeverBecomesReady) {
    // Declared ahead of the players, so it outlives each of them.
    testing_media::LoopbackFileServer server(threeSeconds);
    struct Case {
        std::string name;
        std::string address;
        std::string logged;  // a piece of the log line naming the cause
    };
    const std::vector<Case> cases = {
        {"missing file", media->Folder().string() + "/nothing-here.mp4", "nothing-here.mp4"},
        {"not media", notMedia, "notes.mp4"},
        {"404 address", server.Url("/missing"), "Not Found"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Harness h;
        h.player.SetFrameReadyEvents(true);  // as the cover maker asks: no picture is ever reported
        // Unlike an address of the wrong form, these are accepted by Open; the failure only shows
        // later, as an error event while updating.
        ASSERT_TRUE(h.player.Open(c.address)) << c.name << ": the address has the right form";
        // Asked for before ready, so the request is waiting when the media fails and must not
        // leave the player playing.
        h.player.Play();
        ASSERT_TRUE(h.RunUntil([&] { return h.Count(VideoPlayerEvent::ErrorOccurred) > 0; }, 10)) << c.name;
        // Some more updates after the error, to catch a ready or picture event that comes late.
        h.RunFor(0.1);
        EXPECT_EQ(h.Count(VideoPlayerEvent::ReadyToPlay), 0) << c.name;
        EXPECT_EQ(h.Count(VideoPlayerEvent::FrameReady), 0) << c.name;
        EXPECT_FALSE(h.player.IsPlaying()) << c.name;
        EXPECT_TRUE(h.player.HasFailed()) << c.name;
        const std::string lines = log.All();
        EXPECT_NE(lines.find("cannot play"), std::string::npos) << c.name << "\n" << lines;
        EXPECT_NE(lines.find(c.logged), std::string::npos) << c.name << "\n" << lines;
        // The transport does nothing once failed.
        h.player.Seek(1);
        // Without the failed state, Play would be remembered as it is before ready; here it must
        // have no effect.
        h.player.Play();
        EXPECT_FALSE(h.player.IsPlaying());
    }
}

TEST_F(GstVideoPlayerTest, PlaysOverHttpAndStopsWhenTheStreamBreaks) {
    testing_media::LoopbackFileServer server(threeSeconds, 0.3);
    {
        // The scope ends this player before the log capture below begins, so the capture holds
        // only lines from the broken stream.
        Harness h;
        ASSERT_TRUE(h.player.Open(server.Url("/file")));
        ASSERT_TRUE(h.WaitReady());
        EXPECT_NEAR(h.player.Duration(), 3.0, 0.1);
        h.player.Play();
        ASSERT_TRUE(h.RunUntil([&] { return h.player.CurrentTime() > 0.3; }, 5));
    }
    LogCapture log;
    Harness h;
    ASSERT_TRUE(h.player.Open(server.Url("/broken")));
    h.player.Play();
    // The stream ends early: either before ready (no ready event) or while playing; both end in
    // a stopped player and a logged cause, never in a finished run through the whole video.
    ASSERT_TRUE(h.RunUntil([&] { return h.Count(VideoPlayerEvent::ErrorOccurred) > 0; }, 15)) << log.All();
    EXPECT_FALSE(h.player.IsPlaying());
    // The file is three seconds long, so a time below 2.5 shows that the player did not run on to
    // the end.
    EXPECT_LT(h.player.CurrentTime(), 2.5);
    EXPECT_NE(log.All().find("cannot play"), std::string::npos) << log.All();
}

TEST_F(GstVideoPlayerTest, AStreamThatBreaksWhilePlayingStopsThePlayer) {
    // Made here and not in the suite's set-up, since only this test needs a file of six seconds.
    const std::string longer = media->Video("six.mp4", 6);
    ASSERT_FALSE(longer.empty());
    testing_media::LoopbackFileServer server(longer, 0.5);
    LogCapture log;
    Harness h;
    ASSERT_TRUE(h.player.Open(server.Url("/stall")));
    h.player.Play();
    // This test needs the break to come after ready, so a failure before it ends the test here
    // with the log.
    ASSERT_TRUE(h.WaitReady()) << log.All();
    ASSERT_TRUE(h.RunUntil([&] { return h.player.CurrentTime() > 0.2; }, 5)) << "playing from what arrived";
    ASSERT_TRUE(h.RunUntil([&] { return h.Count(VideoPlayerEvent::ErrorOccurred) > 0; }, 15)) << log.All();
    EXPECT_FALSE(h.player.IsPlaying());
    EXPECT_EQ(h.Count(VideoPlayerEvent::FinishedPlaying), 0) << "a broken stream is not a finished video";
    // Stopped short of the six seconds, in keeping with the missing finished event.
    EXPECT_LT(h.player.CurrentTime(), 5.5);
    EXPECT_NE(log.All().find("cannot play"), std::string::npos) << log.All();
    // The media information stays; the transport is inert.
    EXPECT_NEAR(h.player.Duration(), 6.0, 0.1);
    h.player.Play();
    EXPECT_FALSE(h.player.IsPlaying());
}

}  // namespace
