// Recording in real time on a 60 Hz frame loop: the screen recorder fed drawn frames of a phone
// screen at 2x (780 x 1688), and the camera recorder fed a 1280 x 720 camera at 30 fps, both at
// 30 fps with a live AAC sound track. Reports the pictures recorded and dropped, the dropped-picture
// warnings, the main thread's time per pushed picture, the process's CPU time per recorded picture
// (conversion, H.264 and AAC encoding, muxing), and how long the file takes to finish after the stop.
//
//   recorder_bench [--seconds=N | --long] [Google Benchmark flags]
//
// The default run records 10 s per case (STEPBACK_BENCH_SECONDS or --seconds=N change it); --long
// records 60 s. Run it on two cores the way CI does:
//   taskset -c 0,1 build/bench/recorder_bench --long

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/ManualClock.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SceneManager.h"
#include "engine/Text.h"
#include "engine/Texture.h"
#include "platform/gst/recorder/GstCameraRecorder.h"
#include "platform/gst/recorder/GstScreenRecorder.h"
#include "render/OffscreenTarget.h"
#include "render/Renderer.h"

#include "RecordingBenchMain.h"

namespace {

double g_seconds = 10;

std::vector<std::uint8_t> MakePicture(int width, int height, int index) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    const int bar = (index * 24) % width;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            const bool onBar = x >= bar && x < bar + 60;
            p[0] = onBar ? 250 : static_cast<std::uint8_t>((x + index) * 255 / width);
            p[1] = onBar ? 250 : static_cast<std::uint8_t>((y * 3 + index) & 0xff);
            p[2] = static_cast<std::uint8_t>((x ^ y) & 0x3f);
            p[3] = 255;
        }
    }
    return rgba;
}

// A camera that delivers prepared pictures at its own rate, as a device would.
class PreparedCamera final : public platform::CameraCapture {
public:
    PreparedCamera(int width, int height, int rate) : _rate(rate) {
        for (int i = 0; i < 30; ++i) {
            _pictures.push_back(std::make_shared<const std::vector<std::uint8_t>>(MakePicture(width, height, i)));
        }
        _picture.Width = width;
        _picture.Height = height;
    }
    void Update(std::uint64_t frame, double now) override {
        _updated = false;
        if (frame == _frame) return;
        _frame = frame;
        if (now + 1e-6 < _next) return;
        _next = std::max(_next + 1.0 / _rate, now);
        _picture.Rgba = _pictures[_count % _pictures.size()];
        _picture.CaptureTime = now;
        ++_count;
        _updated = true;
    }
    bool DidUpdateThisFrame() const override { return _updated; }
    bool IsPlaying() const override { return true; }
    const platform::CameraPicture& Picture() const override { return _picture; }
    std::uint64_t PictureCount() const override { return _count; }
    void Stop() override {}

private:
    int _rate;
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> _pictures;
    platform::CameraPicture _picture;
    std::uint64_t _frame = 0;
    std::uint64_t _count = 0;
    double _next = 0;
    bool _updated = false;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::atomic<int> g_dropWarnings{0};

// Records g_seconds on a 60 Hz loop; `feed` is called once per frame with the frame number and time.
template <class Feed>
void RecordOnFrameLoop(benchmark::State& state, platform::Recorder& recorder, Feed feed) {
    // The practice screen makes its recorders when it opens and records after its five-second
    // countdown at the earliest; a second here lets the recorder's warm-up finish as it would there.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (auto _ : state) {
        g_dropWarnings = 0;
        bool completed = false;
        const auto id = recorder.OnCompletedFileWriting().AddListener([&](const auto&) { completed = true; });
        if (auto started = recorder.Start(); !started) {
            state.SkipWithError(started.Error().c_str());
            return;
        }
        const double cpuBefore = CpuSeconds();
        double pushSeconds = 0;
        double slowestPush = 0;
        std::uint64_t pushes = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
        for (std::uint64_t frame = 1; elapsed() < g_seconds; ++frame) {
            const auto before = std::chrono::steady_clock::now();
            feed(frame, elapsed());
            recorder.Update();
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
            pushSeconds += took;
            slowestPush = std::max(slowestPush, took);
            ++pushes;
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * frame));
        }
        const auto stopAt = std::chrono::steady_clock::now();
        recorder.Stop(false, false);
        while (!completed) {
            recorder.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const double finish = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopAt).count();
        const double cpu = CpuSeconds() - cpuBefore;
        recorder.OnCompletedFileWriting().RemoveListener(id);
        const auto file = recorder.CurrentFile();
        const double recorded = static_cast<double>(recorder.RecordedFrames());
        state.counters["seconds"] = g_seconds;
        state.counters["recorded"] = recorded;
        state.counters["dropped"] = static_cast<double>(recorder.DroppedFrames());
        state.counters["drop_warnings"] = g_dropWarnings.load();
        state.counters["main_ms_per_frame"] = 1000 * pushSeconds / static_cast<double>(pushes);
        // The slowest frame includes the first picture, which builds the pipeline and opens the file.
        state.counters["main_ms_max"] = 1000 * slowestPush;
        state.counters["cpu_ms_per_picture"] = recorded > 0 ? 1000 * cpu / recorded : 0;
        state.counters["finish_ms"] = 1000 * finish;
        state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file->FinalPath())) / 1e6;
        if (!file->Error().empty()) state.SkipWithError(file->Error().c_str());
        std::filesystem::remove(file->FinalPath());
    }
}

platform::GstRecorderOptions Options() {
    platform::GstRecorderOptions options;
    options.Folder = (std::filesystem::temp_directory_path() / "stepback-recorder-bench").string();
    options.Audio = platform::RecorderAudio::TestTone;
    return options;
}

// The practice screen drawn at 2x of 390 x 844, every 60 Hz frame offered, 30 fps recorded.
void BM_ScreenRecording780x1688(benchmark::State& state) {
    const int width = 780, height = 1688;
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < 30; ++i) frames.push_back(MakePicture(width, height, i));
    platform::GstScreenRecorder recorder(Options());
    recorder.SetRealTime(true);
    recorder.SetFrameRate(30);
    RecordOnFrameLoop(state, recorder, [&](std::uint64_t frame, double) {
        recorder.PushFrame(width, height, frames[frame % frames.size()].data());
    });
}

// A 1280 x 720 camera at 30 fps on a 60 Hz loop, recorded at 30 fps.
void BM_CameraRecording1280x720(benchmark::State& state) {
    PreparedCamera camera(1280, 720, 30);
    platform::GstCameraRecorder recorder(Options());
    recorder.SetCapture(&camera);
    recorder.SetRealTime(true);
    recorder.SetFrameRate(30);
    RecordOnFrameLoop(state, recorder, [&](std::uint64_t frame, double now) { camera.Update(frame, now); });
}

// The whole path of a drawn screen: an offscreen 780 x 1688 renderer draws two 1280 x 720 pictures
// that change every frame and a text bar, the recorder's frame source reads each frame back, the
// recorder takes 30 of the 60 a second. main_ms_per_frame here includes drawing and read-back.
void BM_ScreenRecordingDrawn780x1688(benchmark::State& state) {
    const int width = 780, height = 1688;
    engine::ManualClock clock;
    engine::App app{clock};
    render::OffscreenTarget target{width, height};
    auto text = render::TextRenderer::Create();
    if (!text) {
        state.SkipWithError(text.Error().c_str());
        return;
    }
    render::Renderer renderer(target, std::move(text.Value()));
    renderer.InstallTextMeasurer(app);
    app.SetDisplaySize(width, height);
    app.SetRenderCallback([&] { renderer.DrawFrame(app); });
    std::shared_ptr<engine::Texture> videos[2] = {engine::Texture::Create(1280, 720), engine::Texture::Create(1280, 720)};
    app.Scenes().Register("Practice", [&](engine::Scene& scene) {
        engine::Node& canvas = scene.CreateRoot("Canvas");
        canvas.AddComponent<engine::Canvas>();
        engine::Node& background = canvas.AddChild("Background");
        background.StretchToParent();
        background.AddComponent<engine::Image>().SetColor(engine::Color::Black());
        for (int i = 0; i < 2; ++i) {
            engine::Node& picture = canvas.AddChild("Video" + std::to_string(i));
            picture.SetAnchor({0, 0});
            picture.SetPivot({0, 0});
            picture.SetPosition({0, 80.0f + i * 440});
            picture.SetSize({780, 439});
            picture.AddComponent<engine::Image>().SetTexture(videos[i]);
        }
        engine::Node& bar = canvas.AddChild("Bar");
        bar.SetAnchor({0, 0});
        bar.SetPivot({0, 0});
        bar.SetPosition({0, 980});
        bar.SetSize({780, 112});
        bar.AddComponent<engine::Text>("延迟 10s  播放速度 1.0x  录制", 40);
    });
    (void)app.Scenes().LoadScene("Practice");
    app.RunFrame();
    app.RunFrame();
    platform::GstScreenRecorder recorder(Options(), [&](platform::GstScreenRecorder::FrameSink sink) {
        if (!sink) {
            renderer.SetFrameListener({});
            return;
        }
        renderer.SetFrameListener([sink](const render::RgbaImage& frame) {
            sink(frame.Width, frame.Height, frame.Pixels.data(), 0);
        });
    });
    recorder.SetRealTime(true);
    recorder.SetFrameRate(30);
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int i = 0; i < 8; ++i) pictures.push_back(MakePicture(1280, 720, i * 4));
    RecordOnFrameLoop(state, recorder, [&](std::uint64_t frame, double) {
        for (int i = 0; i < 2; ++i) (void)videos[i]->SetPixels(pictures[(frame + i) % pictures.size()]);
        clock.Advance(1.0 / 60);
        app.RunFrame();
    });
}
BENCHMARK(BM_ScreenRecordingDrawn780x1688)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK(BM_ScreenRecording780x1688)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_CameraRecording1280x720)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunRecordingBenchmarks(argc, argv, g_seconds, g_dropWarnings); }
