// Long lists on the home screen: a category of 200 cards chosen (199 new cards made and bound), the
// 200 bound again as a refresh does, and the list scrolled from top to end. Figures per phase: the
// longest frame's main-thread time (engine frame and drawing) and the frames over 33 ms (the aim
// is none); the screen's opening, with the renderer's first glyphs, is given apart.

#include <benchmark/benchmark.h>

#include <functional>

#include "bench/catalogue_bench_world.h"
#include "catalogue/HomeController.h"
#include "media/MyScrollView.h"

namespace {

using catalogue_bench::FrameTimes;
using catalogue_bench::World;

constexpr int Cards = 200;
constexpr double BudgetMs = 33;

// The tap's own work happens inside a frame: it is counted with the frame after it.
double TapAndFrame(World& world, const std::function<void()>& tap) {
    const auto begin = std::chrono::steady_clock::now();
    tap();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    return ms + world.TimedFrame();
}

void TwoHundredCards(benchmark::State& state) {
    FrameTimes open, build, refresh, scroll;
    double cpuMax = 0;
    for (auto _ : state) {
        World world;
        std::string why;
        if (!world.StartRenderer(why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        // The hot list has one card: opening the screen (and the renderer's first glyphs) is
        // measured apart from the long list.
        std::vector<service::Video> latest;
        for (int i = 0; i < Cards; ++i) latest.push_back(World::Landscape(i, {}, {}));
        world.CacheHotList({World::Landscape(Cards, {}, {})});
        world.CacheLatestList(latest);
        open.Ms.push_back(TapAndFrame(world, [&] { (void)world.App().Scenes().LoadScene("Home"); }));
        auto& home = world.App().Get<catalogue::HomeController>("Canvas");
        for (int i = 0; i < 10; ++i) open.Ms.push_back(world.TimedFrame());

        // 199 new cards made and bound.
        build.Ms.push_back(TapAndFrame(world, [&] { home.BindVideo("最新"); }));
        if (!world.FramesUntil(build, [&] { return !home.Binding(); })) {
            state.SkipWithError("the rows were not built");
            return;
        }
        for (int i = 0; i < 5; ++i) build.Ms.push_back(world.TimedFrame());
        // The same 200 bound again, as a refresh does.
        refresh.Ms.push_back(TapAndFrame(world, [&] { home.RebindForUser(); }));
        if (!world.FramesUntil(refresh, [&] { return !home.Binding(); })) {
            state.SkipWithError("the rows were not bound again");
            return;
        }
        auto& list = world.App().Get<media::MyScrollView>("Canvas/Page/List");
        float y = 1;
        world.FramesUntil(scroll, [&] {
            y = std::max(0.0f, y - 0.005f);
            list.SetVerticalNormalizedPosition(y);
            return y <= 0;
        });
        // The frame that opens the screen is left out, as it is for the wall times.
        cpuMax = world.Cpu.Ms.size() > 11 ? *std::max_element(world.Cpu.Ms.begin() + 11, world.Cpu.Ms.end()) : 0;
    }
    state.counters["open_max_frame_ms"] = open.Max();
    state.counters["max_frame_cpu_ms"] = cpuMax;
    state.counters["build_max_frame_ms"] = build.Max();
    state.counters["build_frames"] = static_cast<double>(build.Ms.size());
    state.counters["build_frames_over_33ms"] = build.Over(BudgetMs);
    state.counters["refresh_max_frame_ms"] = refresh.Max();
    state.counters["refresh_frames_over_33ms"] = refresh.Over(BudgetMs);
    state.counters["scroll_max_frame_ms"] = scroll.Max();
    state.counters["scroll_p95_frame_ms"] = scroll.Percentile(0.95);
    state.counters["scroll_frames_over_33ms"] = scroll.Over(BudgetMs);
    if (build.Over(BudgetMs) + refresh.Over(BudgetMs) + scroll.Over(BudgetMs) > 0) state.SetLabel("frames over budget");
}
BENCHMARK(TwoHundredCards)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
