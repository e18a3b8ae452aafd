// Building a long message thread on the thread screen "MessageDetail": 500 replies added to the
// screen's list of bubbles, with text measured by the real text renderer, within one frame's
// budget: at most 16 ms for every 50 bubbles (figure "ms_per_50_rows"). Also replies sent one by
// one at the end of such a thread, each laid out at once.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "community/CommunityScenes.h"
#include "community/MessageDetailController.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "render/OffscreenTarget.h"
#include "render/Renderer.h"
#include "service/Reply.h"
#include "service/Store.h"

namespace {

constexpr int Replies500 = 500;
constexpr int Block = 50;
constexpr double BudgetMs = 16;

// The screen with its text measured by the real renderer, and a thread of 500 replies.
struct World {
    engine::TestApp App{375, 812};
    render::OffscreenTarget Target{375, 812};
    std::unique_ptr<render::Renderer> Renderer;
    std::shared_ptr<service::Message> Thread = std::make_shared<service::Message>();
    std::vector<service::Reply> Replies;

    bool Start(benchmark::State& state) {
        auto text = render::TextRenderer::Create();
        if (!text.Ok()) {
            state.SkipWithError(("no text renderer: " + text.Error()).c_str());
            return false;
        }
        Renderer = std::make_unique<render::Renderer>(Target, std::move(text.Value()));
        Renderer->InstallTextMeasurer(App.GetApp());
        community::RegisterScenes(App.Scenes());
        // No id: the screen fetches nothing, and the bubbles come from here alone.
        Thread->Type = service::MessageType::Custom;
        Thread->Content = "这周的练习计划";
        Thread->Creator = service::UserBasicInfo{"coach", "教练", {}};
        Thread->Receiver = service::UserBasicInfo{"me", "我", {}};
        const char* lines[] = {"好的", "明天早上七点，我们一起做一遍全身燃脂，动作不标准的地方我会再提醒你。",
                               "收到，谢谢教练", "今天的深蹲做了三组，每组十五个，膝盖有点酸。"};
        for (int i = 0; i < Replies500; ++i)
            Replies.push_back({std::to_string(i), lines[i % 4], i % 3 ? "me" : "coach", {}});
        return true;
    }
    community::MessageDetailController& Open() {
        service::Store::SelectedMessage = Thread;
        engine::Scene& scene = App.LoadScene("MessageDetail");
        return *scene.Find("Canvas")->GetComponent<community::MessageDetailController>();
    }
    void Close() {
        App.UnloadScene("MessageDetail");
        App.Frame();
    }
};

// The replies' answer arrives: the whole thread is built and laid out once.
void BuildThreadOf500Replies(benchmark::State& state) {
    World world;
    if (!world.Start(state)) return;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto& controller = world.Open();
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        controller.RepliesArrived(world.Replies);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        ++runs;
        state.PauseTiming();
        world.Close();
        state.ResumeTiming();
    }
    const double perBlock = runs ? total / runs / (Replies500 / Block) : 0;
    state.counters["ms_per_50_rows"] = perBlock;
    state.counters["budget_ms_per_50_rows"] = BudgetMs;
    if (perBlock > BudgetMs) state.SetLabel("over budget");
}
BENCHMARK(BuildThreadOf500Replies)->Unit(benchmark::kMillisecond)->Iterations(5);

// Replies sent one after another at the end of a 500-reply thread: each is laid out at once, so
// the cost of one grows with the thread; the figure is for 50 of them.
void Send50RepliesAfter500(benchmark::State& state) {
    World world;
    if (!world.Start(state)) return;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto& controller = world.Open();
        controller.RepliesArrived(world.Replies);
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < Block; ++i) controller.CreateReply(controller.MyReply.Get(), "好的，明天见", "");
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        ++runs;
        state.PauseTiming();
        world.Close();
        state.ResumeTiming();
    }
    state.counters["ms_per_50_rows"] = runs ? total / runs : 0;
    state.counters["budget_ms_per_50_rows"] = BudgetMs;
}
BENCHMARK(Send50RepliesAfter500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
