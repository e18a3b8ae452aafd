// The video player with a local 1280 x 720 H.264 MP4 made at start (a moving pattern with the
// running time stamped into each picture):
// - player_open_to_ready: Open to the ready-to-play event, frame loop polling every 0.5 ms;
//   repetitions report the median (target: at most 300 ms).
// - player_frame_handover: while playing at 30 frames per second under a 60 Hz frame loop, the
//   time from the appsink receiving a decoded picture to the main thread having it in the
//   texture; reports median, 95th percentile and maximum in ms, and the share of pictures that
//   made it within one display frame (16.7 ms; a loop that oversleeps under load adds its lateness),
//   the pictures that missed the first frame after their arrival (target: 0), and the main
//   thread's Update time.

#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/gst/player/GstVideoPlayer.h"

namespace {

using platform::GstVideoPlayer;
using platform::VideoPlayerEvent;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

const std::string& SampleVideo() {
    static const std::string path = [] {
        gst_init(nullptr, nullptr);
        const auto file = std::filesystem::temp_directory_path() / "stepback-player-bench-1280x720.mp4";
        if (std::filesystem::exists(file)) return file.string();
        const std::string description =
            "videotestsrc num-buffers=300 pattern=smpte ! video/x-raw,width=1280,height=720,framerate=30/1 ! "
            "timeoverlay font-desc=\"Sans 48\" ! videoconvert ! video/x-raw,format=I420 ! "
            "x264enc speed-preset=veryfast key-int-max=30 ! h264parse ! mp4mux name=mux faststart=true ! "
            "filesink location=\"" + file.string() + ".part\" "
            "audiotestsrc num-buffers=430 samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! "
            "audioconvert ! avenc_aac ! aacparse ! mux.";
        GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
        if (!pipeline) return std::string();
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* done = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                      static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool ok = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
        if (done) gst_message_unref(done);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        if (!ok) return std::string();
        std::filesystem::rename(file.string() + ".part", file);
        return file.string();
    }();
    return path;
}

void player_open_to_ready(benchmark::State& state) {
    const std::string& video = SampleVideo();
    if (video.empty()) {
        state.SkipWithError("the sample video could not be made");
        return;
    }
    GstVideoPlayer player(GstVideoPlayer::Options{GstVideoPlayer::AudioOutput::Silent, "", "bench player"});
    bool ready = false;
    player.SetListener([&](VideoPlayerEvent e) { ready = ready || e == VideoPlayerEvent::ReadyToPlay; });
    for (auto _ : state) {
        ready = false;
        const double start = Now();
        if (!player.Open(video)) {
            state.SkipWithError("open failed");
            return;
        }
        while (!ready && Now() - start < 10) {
            player.Update();
            if (!ready) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const double elapsed = Now() - start;
        if (!ready || player.VideoWidth() != 1280) {
            state.SkipWithError("the video did not become ready as 1280 x 720");
            return;
        }
        state.SetIterationTime(elapsed);
        player.Release();
    }
}
BENCHMARK(player_open_to_ready)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

void player_frame_handover(benchmark::State& state) {
    const std::string& video = SampleVideo();
    if (video.empty()) {
        state.SkipWithError("the sample video could not be made");
        return;
    }
    constexpr double FrameSeconds = 1.0 / 60;
    std::vector<double> latencies;
    std::vector<double> updates;
    int missed = 0;
    for (auto _ : state) {
        GstVideoPlayer player(GstVideoPlayer::Options{GstVideoPlayer::AudioOutput::Silent, "", "bench player"});
        if (!player.Open(video)) {
            state.SkipWithError("open failed");
            return;
        }
        const double openedAt = Now();
        while (!player.IsPrepared() && Now() - openedAt < 10) {
            player.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        player.Play();
        std::uint64_t seen = player.LastFrameTiming().Handovers;
        double previousUpdate = Now();
        double nextFrame = Now();
        const double end = Now() + 4;
        while (Now() < end) {
            nextFrame += FrameSeconds;
            const double before = Now();
            player.Update();
            updates.push_back((Now() - before) * 1000);
            const auto& timing = player.LastFrameTiming();
            if (timing.Handovers != seen) {
                seen = timing.Handovers;
                latencies.push_back((timing.HandedOverAt - timing.ReceivedAt) * 1000);
                // A picture that was already there when the previous frame's Update ran waited a
                // whole frame longer than it had to.
                if (timing.ReceivedAt < previousUpdate) ++missed;
            }
            previousUpdate = before;
            const double wait = nextFrame - Now();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
    if (latencies.empty()) {
        state.SkipWithError("no pictures were handed over");
        return;
    }
    const double within = static_cast<double>(std::count_if(latencies.begin(), latencies.end(),
                                                            [&](double ms) { return ms <= FrameSeconds * 1000; })) /
                          latencies.size();
    state.counters["pictures"] = static_cast<double>(latencies.size());
    state.counters["handover_median_ms"] = Percentile(latencies, 0.5);
    state.counters["handover_p95_ms"] = Percentile(latencies, 0.95);
    state.counters["handover_max_ms"] = Percentile(latencies, 1.0);
    state.counters["within_one_frame"] = within;
    state.counters["missed_frames"] = missed;
    state.counters["update_median_ms"] = Percentile(updates, 0.5);
    state.counters["update_max_ms"] = Percentile(updates, 1.0);
}
BENCHMARK(player_frame_handover)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
