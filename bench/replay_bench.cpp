// Replay benchmark: the practice screen's delay buffer (H.264 through GStreamer) filled with the
// synthetic camera's pictures at 1920x1080, 30 fps, with the replay window kept, then
//   scrub      the time from a timeline move to a random point of the kept stretch until its
//              picture is decoded and ready to draw (median and 99th percentile), and whether each
//              picture's embedded time is the one at the position;
//   save       the time to save the last 60 s as an MP4 by remuxing the stored packets, and the
//              clip read back with GStreamer: pictures, duration against the pictures written
//              (within one frame) and the embedded times of the first and last pictures;
//   main       the main thread's time per capture step (push, delayed picture, and the replay's
//              step while one plays at 0.5x) with the capture paced at 30 per second on the real
//              clock, without and with a replay running.
// The scrub cost depends on the distance to the key picture before the point (at most a second)
// and not on the length of the stretch, which --window sets (default 60 s; 600 for ten minutes).
// Prints one summary line on stdout:
//   replay 1920x1080@30: scrub median 31.0 ms p99 48.0 ms (200 points in 60 s, 0 wrong), save-60s
//     180 ms (1801 pictures, 60.03 s, read back 1801, times right), main-thread 0.9 ms/step without
//     replay, 1.1 ms/step with                                                      (on one line)
// Options: --size WxH, --window N (seconds kept), --budget-mb N (default 1024), --points N
// (default 200), --clip N (seconds saved, default 60), --main-seconds N (default 10), --folder DIR
// (where the clip is written, default the temporary folder: a clip's time is mostly writing it).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera/SyntheticPicture.h"
#include "platform/camera/TimePattern.h"
#include "platform/gst/GstDelayCodec.h"
#include "practice/DelayBuffer.h"
#include "practice/replay/ReplayPlayback.h"
#include "tests/support/ClipReader.h"

namespace {

constexpr int Fps = 30;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(std::floor(p * (values.size() - 1) + 0.5)))];
}

struct Options {
    int width = 1920;
    int height = 1080;
    double window = 60;
    std::size_t budgetMb = 1024;
    int points = 200;
    double clip = 60;
    double mainSeconds = 10;
    std::string folder = std::filesystem::temp_directory_path().string();
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--size") std::sscanf(value, "%dx%d", &o.width, &o.height);
        else if (key == "--window") o.window = std::atof(value);
        else if (key == "--budget-mb") o.budgetMb = static_cast<std::size_t>(std::atoll(value));
        else if (key == "--points") o.points = std::atoi(value);
        else if (key == "--clip") o.clip = std::atof(value);
        else if (key == "--main-seconds") o.mainSeconds = std::atof(value);
        else if (key == "--folder") o.folder = value;
        else {
            std::fprintf(stderr, "replay_bench: unknown option %s\n", key.c_str());
            std::exit(2);
        }
    }
    return o;
}

// The synthetic camera's pictures, drawn ahead in a ring so drawing does not count as capture time.
class Pictures {
public:
    Pictures(int width, int height) : _source(width, height, Fps), _width(width), _height(height) {
        for (int i = 0; i < Ring; ++i) {
            _ring.push_back(std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) * height * 4));
            _source.Render(i, *_ring.back());
        }
    }
    // Picture `index`: the ring's pixels with the index's time pattern written in.
    platform::CameraPicture At(std::int64_t index) {
        auto pixels = _ring[index % Ring];
        platform::TimePattern::Write(*pixels, _width, _height, static_cast<std::uint32_t>(std::llround(index * 1000.0 / Fps)));
        return {_width, _height, _source.CaptureTime(index), pixels};
    }

private:
    static constexpr int Ring = 60;
    platform::SyntheticPicture _source;
    int _width;
    int _height;
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> _ring;
};

}  // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    platform::GstDelayCodec codec("superfast", platform::GstDelayCodec::PresetChoice::Pinned);
    practice::DelayBuffer buffer(codec, o.budgetMb * 1000 * 1000, o.window);
    buffer.SetDelay(10);
    Pictures pictures(o.width, o.height);

    // Fill the window under a manual clock: every picture is coded, none dropped.
    std::int64_t index = 0;
    const auto fillStart = Clock::now();
    for (; index <= static_cast<std::int64_t>((o.window + 1) * Fps); ++index) {
        buffer.WaitUntilEncoded(10);
        buffer.Push(pictures.At(index), Fps);
        buffer.Update(index / static_cast<double>(Fps));
    }
    buffer.WaitUntilEncoded(30);
    const double now = (index - 1) / static_cast<double>(Fps);
    std::fprintf(stderr, "filled %.0f s in %.1f s, stored %.1f MB, %d kbit/s\n", o.window, Ms(Clock::now() - fillStart) / 1000,
                 buffer.StoredBytes() / 1e6, buffer.Plan().BitrateKbps);

    // Scrub to random points.
    practice::ReplayPlayback replay;
    if (!replay.Start(buffer, now - 10)) {
        std::fprintf(stderr, "replay_bench: the buffer cannot replay\n");
        return 1;
    }
    const auto span = *replay.Span();
    std::mt19937 random(11);
    std::vector<double> scrubMs;
    int wrong = 0;
    for (int i = 0; i < o.points; ++i) {
        const double target = std::uniform_real_distribution<double>(span.Oldest, span.Newest)(random);
        const auto start = Clock::now();
        replay.SeekTo(target, now);
        std::optional<platform::DelayedPicture> picture = replay.Update(now);
        while (!picture) {
            replay.WaitForPicture(5);
            picture = replay.Update(now);
            if (Ms(Clock::now() - start) > 5000) break;
        }
        scrubMs.push_back(Ms(Clock::now() - start));
        const double expected = std::floor(replay.Position() * Fps + 1e-6) / Fps;
        const auto ms = picture ? platform::TimePattern::Read(*picture->Rgba, o.width, o.height) : std::nullopt;
        if (!ms || *ms != static_cast<std::uint32_t>(std::llround(expected * 1000))) ++wrong;
    }

    // Save the last minute.
    const auto folder = std::filesystem::path(o.folder) / ("stepback-replay-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto saveStart = Clock::now();
    auto save = replay.SaveLast(o.clip, (folder / "clip.mp4").string());
    while (!save->Done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double saveMs = Ms(Clock::now() - saveStart);
    const auto outcome = save->Outcome();
    test::support::ClipContents clip;
    if (outcome) clip = test::support::ReadClip(*outcome);
    const bool lengthRight = outcome && clip.Error.empty() && clip.Pictures == save->Pictures() &&
                             std::fabs(clip.DurationSeconds - save->Pictures() / static_cast<double>(Fps)) <= 1.0 / Fps + 1e-6;
    const bool timesRight = !clip.Times.empty() &&
                            clip.Times.front() == static_cast<std::uint32_t>(std::llround(save->FirstTime() * 1000)) &&
                            clip.Times.back() == static_cast<std::uint32_t>(std::llround(save->LastTime() * 1000));
    std::filesystem::remove_all(folder);
    replay.Stop();

    // Main-thread time per capture step on the real clock, without and with a replay playing.
    auto mainThread = [&](bool replaying) {
        practice::ReplayPlayback running;
        std::vector<double> steps;
        const auto begin = Clock::now();
        auto nextStep = begin;
        const double base = index / static_cast<double>(Fps);
        bool started = false;
        while (Clock::now() - begin < std::chrono::duration<double>(o.mainSeconds)) {
            std::this_thread::sleep_until(nextStep);
            nextStep += std::chrono::microseconds(1000000 / Fps);
            const double t = base + std::chrono::duration<double>(Clock::now() - begin).count();
            const auto picture = pictures.At(index++);
            const auto start = Clock::now();
            buffer.Push({picture.Width, picture.Height, t, picture.Rgba}, Fps);
            buffer.Update(t);
            if (replaying) {
                if (!started) {
                    started = running.Start(buffer, t - 20);
                    running.Play(0.5, t);
                }
                running.Update(t);
                if (!running.Playing()) running.Play(0.5, t);
            }
            steps.push_back(Ms(Clock::now() - start));
        }
        return std::pair{Percentile(steps, 0.5), Percentile(steps, 0.99)};
    };
    const auto without = mainThread(false);
    const auto with = mainThread(true);

    std::printf(
        "replay %dx%d@%d: scrub median %.1f ms p99 %.1f ms (%d points in %.0f s, %d wrong), save-%.0fs %.0f ms (%d pictures from "
        "%.2f s before the end, %.2f s, read back %d, length %s, times %s), main-thread %.2f ms/step (p99 %.2f) without replay, "
        "%.2f ms/step (p99 %.2f) with\n",
        o.width, o.height, Fps, Percentile(scrubMs, 0.5), Percentile(scrubMs, 0.99), o.points, span.Newest - span.Oldest, wrong,
        o.clip, saveMs, save->Pictures(), span.Newest - save->FirstTime(), clip.DurationSeconds, clip.Pictures,
        lengthRight ? "right" : "WRONG", timesRight ? "right" : "WRONG", without.first, without.second, with.first, with.second);
    if (!outcome) std::fprintf(stderr, "save failed: %s\n", outcome.Error().c_str());
    return outcome && lengthRight && timesRight && wrong == 0 ? 0 : 1;
}
