// Ten phone videos added at once on the practice tab: ten 1280 x 720 clips (made here with
// videotestsrc) have their covers made by the GStreamer cover maker while the tab's grid is
// rebuilt after each one, as each add does. Figures: each frame's main-thread time (engine frame:
// the polls, the textures and the rebuilds) while the covers are made ("max_frame_ms",
// "p95_frame_ms", "frames_over_33ms"; the aim is none) and the time until the last cover is in the
// grid ("all_covers_ms"). The main thread's own CPU time per frame is given too
// ("max_frame_cpu_ms"), which a machine busy with other work does not inflate as it does the wall
// time. Drawing is not counted: it is the same with or without covers coming.

#include <benchmark/benchmark.h>

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <time.h>
#include <vector>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "library/LibraryScenes.h"
#include "library/SelectVideoController.h"
#include "library/VideoPreview.h"
#include "platform/gst/cover/GstVideoCoverMaker.h"
#include "service/AppServices.h"
#include "service/ScopedAppServices.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenRegistry.h"

namespace {

namespace fs = std::filesystem;

constexpr int Videos = 10;
constexpr double BudgetMs = 33;

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

std::string Folder() {
    static const std::string folder = [] {
        const std::string path = (fs::temp_directory_path() / ("stepback-covers-bench-" + std::to_string(::getpid()))).string();
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// Ten files of one 3-second 1280 x 720 clip, made once.
bool MakeClips(std::string& why) {
    gst_init(nullptr, nullptr);
    const std::string first = Folder() + "/clip-0.mp4";
    if (!fs::exists(first)) {
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(
            ("videotestsrc num-buffers=90 pattern=ball ! video/x-raw,width=1280,height=720,framerate=30/1 ! videoconvert ! "
             "x264enc speed-preset=ultrafast ! mp4mux ! filesink location=" + first).c_str(),
            &error);
        if (!pipeline) {
            why = error ? error->message : "pipeline";
            return false;
        }
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* done = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool ok = done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
        if (done) gst_message_unref(done);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        if (!ok) {
            why = "the clip was not made";
            return false;
        }
    }
    for (int i = 1; i < Videos; ++i) {
        const std::string copy = Folder() + "/clip-" + std::to_string(i) + ".mp4";
        if (!fs::exists(copy)) fs::copy_file(first, copy);
    }
    return true;
}

void TenCoversAtOnce(benchmark::State& state) {
    std::string why;
    if (!MakeClips(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<double> frames;
    double maxCpuMs = 0;
    double allCoversMs = 0;
    for (auto _ : state) {
        const std::string data = Folder() + "/data-" + std::to_string(frames.size());
        fs::remove_all(data);
        auto settings = service::Settings::Defaults();
        (void)settings.Set("data_dir", data);
        service::Store::Configure(std::move(settings));
        auto user = std::make_shared<service::User>();
        user->Id = "bench-user";
        (void)service::Store::UpdateUser(user);
        platform::GstVideoCoverMaker coverMaker;
        service::AppServices services;
        services.CoverMaker = &coverMaker;
        const service::ScopedAppServices installed(services);
        engine::TestApp app(375, 812);
        shell::ScreenRegistry::RegisterScreens(app.Scenes());
        library::RegisterScenes(app.Scenes());
        engine::Scene& scene = app.LoadScene("SelectVideo");
        engine::Node* canvas = scene.Find("Canvas");
        auto* picker = canvas->GetComponent<library::SelectVideoController>();
        app.Frame();

        int added = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Videos; ++i) {
            const std::string clip = Folder() + "/clip-" + std::to_string(i) + ".mp4";
            // What each add does once its cover is there, without the service's answer.
            library::VideoPreview::Create(*canvas).VideoThumb(
                clip,
                [&added, picker, clip, i](std::shared_ptr<engine::Texture> cover, const std::string& coverPath, double length) {
                    auto updated = std::make_shared<service::User>(*service::Store::GetUser());
                    service::Video video;
                    video.Id = "v" + std::to_string(i);
                    video.Url = clip;
                    video.ImageUrl = coverPath;
                    video.Width = cover->Width();
                    video.Height = cover->Height();
                    video.VideoLengthInSecond = int(length);
                    updated->MyWorkoutList.push_back(video);
                    (void)service::Store::UpdateUser(updated);
                    picker->BindPage();
                    ++added;
                },
                [](const std::string&) {});
        }
        while (added < Videos && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            const auto frameStart = std::chrono::steady_clock::now();
            const double cpuStart = ThreadCpuMs();
            app.Frame();
            maxCpuMs = std::max(maxCpuMs, ThreadCpuMs() - cpuStart);
            frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        // The last decodes of the rebuilt grid's covers.
        for (int i = 0; i < 30; ++i) {
            const auto frameStart = std::chrono::steady_clock::now();
            app.Frame();
            frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count());
        }
        allCoversMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (added < Videos) state.SkipWithError("not every cover was made");
        fs::remove_all(data);
    }
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    state.counters["max_frame_ms"] = sorted.empty() ? 0 : sorted.back();
    state.counters["p95_frame_ms"] = sorted.empty() ? 0 : sorted[std::size_t(double(sorted.size() - 1) * 0.95)];
    state.counters["frames_over_33ms"] = double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > BudgetMs; }));
    state.counters["all_covers_ms"] = allCoversMs;
    state.counters["max_frame_cpu_ms"] = maxCpuMs;
    shell::MySceneManager::Reset();
}

BENCHMARK(TenCoversAtOnce)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
