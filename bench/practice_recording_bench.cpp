// The practice screen "DelayCamera" as the app draws it, recorded as drawn: the real screen at 2x
// of 390 x 844 (780 x 1688 pixels) on the offscreen renderer, in the two-picture layout with the
// live and the delayed camera (synthetic camera, real H.264 delay coder) beside a playing
// 1280 x 720 reference video, and the screen recorder taking 30 fps of it in real time with a
// live AAC sound track. The frame loop aims at 60 Hz on the system clock, as a window does.
//
// Reports the drawn frame rate, the pictures recorded per second, dropped pictures and dropped-
// picture warnings, and the main thread's time per frame: the whole frame, the drawing with its
// read-back, and the recorder's copy of the frame.
//
//   practice_recording_bench [--seconds=N] [Google Benchmark flags]
//
// Records 60 s by default (STEPBACK_BENCH_SECONDS or --seconds=N for shorter runs), after about
// 16 s of start-up: the ready countdown and the ten-second delay countdown. Run it on two cores
// the way CI does:
//   taskset -c 0,1 build/bench/practice_recording_bench

#include <benchmark/benchmark.h>

#include <gst/gst.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "engine/SystemClock.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/gst/GstDelayCodec.h"
#include "platform/gst/player/GstVideoPlayer.h"
#include "platform/gst/recorder/GstScreenRecorder.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "render/OffscreenTarget.h"
#include "render/Renderer.h"
#include "service/Store.h"

#include "RecordingBenchMain.h"

namespace {

constexpr int Width = 780;
constexpr int Height = 1688;
constexpr double FramePeriod = 1.0 / 60;

double g_seconds = 60;
std::filesystem::path g_folder;
std::atomic<int> g_dropWarnings{0};

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool RunPipeline(const std::string& description) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (error) {
        std::fprintf(stderr, "%s\n", error->message);
        g_error_free(error);
    }
    if (!pipeline) return false;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// Ten seconds of a moving 1280 x 720 picture at 30 fps, played in a loop as the reference video.
std::string ReferenceVideo() {
    const std::string path = (g_folder / "reference.mp4").string();
    if (std::filesystem::exists(path)) return path;
    const bool made = RunPipeline(
        "videotestsrc num-buffers=300 pattern=ball ! video/x-raw,width=1280,height=720,framerate=30/1 ! videoconvert ! "
        "x264enc speed-preset=ultrafast key-int-max=30 ! h264parse ! mp4mux ! filesink location=\"" + path + "\"");
    return made ? path : std::string();
}

// The frame loop: one app frame every 1/60 s of the steady clock while the machine keeps up, the
// next one at once when it does not (no catching up by skipping), until `done` holds.
template <class Done>
void RunFrames(engine::App& app, double maxSeconds, Done done, const std::function<void(double)>& measured = {}) {
    const auto start = Clock::now();
    auto due = start;
    while (Since(start) < maxSeconds && !done()) {
        const auto before = Clock::now();
        app.RunFrame();
        if (measured) measured(std::chrono::duration<double>(Clock::now() - before).count());
        due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(FramePeriod));
        if (Clock::now() < due)
            std::this_thread::sleep_until(due);
        else
            due = Clock::now();
    }
}

void BM_PracticeScreenRecording780x1688(benchmark::State& state) {
    const std::string video = ReferenceVideo();
    if (video.empty()) {
        state.SkipWithError("the reference video could not be made");
        return;
    }
    const std::string data = (g_folder / "data").string();
    auto settings = service::Settings::Load(service::SettingsSources{{}, {{"data_dir", data}}, {{"HOME", data}}});
    if (!settings.Ok()) {
        state.SkipWithError(settings.Error().c_str());
        return;
    }
    service::Store::Configure(std::move(settings).Value());

    engine::SystemClock clock;
    engine::App app{clock};
    render::OffscreenTarget target{Width, Height};
    auto text = render::TextRenderer::Create();
    if (!target.Valid() || !text) {
        state.SkipWithError("no offscreen renderer or no font");
        return;
    }
    render::Renderer renderer(target, std::move(text.Value()));
    renderer.InstallTextMeasurer(app);
    app.SetDisplaySize(Width, Height);
    double drawSeconds = 0;
    double pushSeconds = 0;
    std::uint64_t draws = 0;
    std::uint64_t uploads = 0;
    app.SetRenderCallback([&] {
        const auto before = Clock::now();
        renderer.DrawFrame(app);
        drawSeconds += Since(before);
        uploads += static_cast<std::uint64_t>(renderer.LastStats().Uploads);
        ++draws;
    });

    platform::GstRecorderOptions recorderOptions;
    recorderOptions.Folder = (g_folder / "recordings").string();
    recorderOptions.Audio = platform::RecorderAudio::TestTone;
    // Wired as the app wires it: the recorder asks for the drawn frames while it records.
    platform::GstScreenRecorder recorder(recorderOptions, [&](platform::GstScreenRecorder::FrameSink sink) {
        if (!sink) return renderer.SetFrameListener({});
        renderer.SetFrameListener([sink, &pushSeconds](const render::RgbaImage& frame) {
            const auto before = Clock::now();
            sink(frame.Width, frame.Height, frame.Pixels.data(), 0);
            pushSeconds += Since(before);
        });
    });

    platform::SyntheticCamera camera;
    platform::GstDelayCodec codec;
    practice::PracticeServices services;
    services.Camera = &camera;
    services.Codec = &codec;
    services.ScreenRecorder = &recorder;
    services.MakePlayer = [] {
        platform::GstVideoPlayer::Options options;
        options.Audio = platform::GstVideoPlayer::AudioOutput::Silent;
        options.Name = "reference video";
        return std::make_unique<platform::GstVideoPlayer>(options);
    };
    practice::RegisterScenes(app.Scenes(), services);
    auto selected = std::make_shared<service::Video>();
    selected->Url = video;
    service::Store::SelecetedVideo = selected;
    (void)app.Scenes().LoadScene(practice::DelayCameraSceneName);
    app.RunFrame();
    app.RunFrame();
    auto* canvas = app.Scenes().FindNode("Canvas");
    auto* screen = canvas ? canvas->GetComponent<practice::DelayCameraController>() : nullptr;
    if (!screen) {
        state.SkipWithError("the practice screen did not open");
        return;
    }
    // The user picks the two-picture layout during the ready countdown: at its end the video plays
    // and the delayed picture counts down, then shows.
    RunFrames(app, 5, [&] { return screen->CameraInit(); });
    screen->LayoutChanged(static_cast<int>(practice::Layout::Normal));
    RunFrames(app, 30, [&] {
        return screen->startDisplayDelayImage && screen->ReferencePlayer() && screen->ReferencePlayer()->IsPlaying();
    });
    if (!screen->startDisplayDelayImage || !screen->ReferencePlayer()->IsPlaying()) {
        state.SkipWithError("the delayed picture or the reference video did not start");
        return;
    }

    for (auto _ : state) {
        g_dropWarnings = 0;
        drawSeconds = pushSeconds = 0;
        draws = uploads = 0;
        bool completed = false;
        const auto id = recorder.OnCompletedFileWriting().AddListener([&](const auto&) { completed = true; });
        recorder.SetRealTime(true);
        recorder.SetFrameRate(30);
        if (auto started = recorder.Start(); !started) {
            state.SkipWithError(started.Error().c_str());
            return;
        }
        const double cpuBefore = CpuSeconds();
        double frameSeconds = 0;
        double slowest = 0;
        std::vector<double> frames;
        const auto start = Clock::now();
        RunFrames(app, g_seconds, [] { return false; }, [&](double took) {
            frameSeconds += took;
            slowest = std::max(slowest, took);
            frames.push_back(took);
        });
        const double recordedFor = Since(start);
        const double cpu = CpuSeconds() - cpuBefore;
        recorder.Stop(false, false);
        RunFrames(app, 30, [&] { return completed; });
        recorder.OnCompletedFileWriting().RemoveListener(id);
        std::sort(frames.begin(), frames.end());
        const double count = static_cast<double>(frames.size());
        const auto file = recorder.CurrentFile();
        state.counters["seconds"] = recordedFor;
        state.counters["drawn_fps"] = count / recordedFor;
        state.counters["recorded_fps"] = static_cast<double>(recorder.RecordedFrames()) / recordedFor;
        state.counters["recorded"] = static_cast<double>(recorder.RecordedFrames());
        state.counters["dropped"] = static_cast<double>(recorder.DroppedFrames());
        state.counters["drop_warnings"] = g_dropWarnings.load();
        state.counters["frame_ms"] = 1000 * frameSeconds / count;
        state.counters["frame_ms_p95"] = 1000 * frames[static_cast<std::size_t>(0.95 * (count - 1))];
        state.counters["frame_ms_max"] = 1000 * slowest;
        state.counters["draw_ms"] = draws ? 1000 * drawSeconds / static_cast<double>(draws) : 0;
        state.counters["push_ms"] = recorder.RecordedFrames() ? 1000 * pushSeconds / static_cast<double>(recorder.RecordedFrames()) : 0;
        state.counters["uploads_per_frame"] = draws ? static_cast<double>(uploads) / static_cast<double>(draws) : 0;
        state.counters["cpu_cores"] = cpu / recordedFor;
        if (file && !file->Error().empty()) state.SkipWithError(file->Error().c_str());
        if (file) std::filesystem::remove(file->FinalPath());
    }
    app.Scenes().Clear();
}
// One long real-time run is the measurement; repeating it (run-benchmarks asks for five) adds
// minutes and nothing else.
BENCHMARK(BM_PracticeScreenRecording780x1688)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int status = bench::RunRecordingBenchmarks(argc, argv, g_seconds, g_dropWarnings, [] {
        gst_init(nullptr, nullptr);
        std::random_device random;
        g_folder = std::filesystem::temp_directory_path() / ("stepback-practice-recording-bench-" + std::to_string(random()));
        std::filesystem::create_directories(g_folder);
    });
    std::error_code ignored;
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ignored);
    return status;
}
