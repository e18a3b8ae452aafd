// One engine frame (input, Update, frame tasks, layout; no drawing) of a list screen of about
// 2,000 nodes with 200 running frame tasks. The target is a median of at most 1 ms.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/Behaviour.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/ContentSizeFitter.h"
#include "engine/DrawList.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/Task.h"
#include "engine/TestApp.h"
#include "engine/Text.h"

namespace {

using namespace engine;

// A card controller: a little per-frame work, as list controllers do.
struct CardController : Behaviour {
    Text* likes = nullptr;
    // Starts at zero in every card, and all cards are built together, so their labels change on
    // the same frame rather than spread out.
    int frames = 0;
    void Update() override {
        // Frame 30 writes "1", frame 60 writes "2"; on the 29 frames between, the cost is just the
        // increment and the test.
        if (++frames % 30 == 0 && likes) likes->SetContent(std::to_string(frames / 30));
    }
};

// Toggles once per half second, so a full off-and-on cycle takes about a second. The node is held
// by reference and must outlive the task.
Task Blink(Node& node) {
    for (;;) {
        co_await Wait::Seconds(0.5);
        node.SetActive(!node.ActiveSelf());
    }
}

// The coroutine keeps only a reference to the counter across its suspensions, so the counter must
// outlive the task; g_counter does, being at namespace scope.
Task Poll(int& counter) {
    for (;;) {
        co_await Wait::NextFrame();
        ++counter;
    }
}

Task WaitForFlag(const bool& flag, int& counter) {
    for (;;) {
        // Capturing by reference makes each check read the flag's current value, not the one it
        // had when the wait began.
        co_await Wait::Until([&flag] { return flag; });
        ++counter;
        // Without this pause, a flag that stays true would meet the next wait's condition straight
        // away.
        co_await Wait::RealSeconds(0.25);
    }
}

// Each card makes 11 nodes, so with Canvas, List and Content the screen has 200 * 11 + 3 = 2,203.
constexpr int Rows = 200;
int g_counter = 0;
bool g_flag = false;

void BuildListScreen(Scene& scene) {
    Node& canvas = scene.CreateRoot("Canvas");
    canvas.AddComponent<Canvas>();
    canvas.AddComponent<CanvasScaler>();
    Node& viewport = canvas.AddChild("List");
    viewport.StretchToParent(0, 48, 0, 56);
    viewport.AddComponent<Image>();
    auto& scroll = viewport.AddComponent<ScrollView>();
    Node& content = viewport.AddChild("Content");
    // Both anchors have y = 0, so the parent gives the width but no height; that is left to the
    // layout group and the fitter.
    content.SetAnchors({0, 0}, {1, 0});
    content.SetPivot({0.5f, 0});
    auto& column = content.AddComponent<HVLayoutGroup>();
    column.SetSpacing(8);
    // Cards keep their preferred 96, so the column needs 200 * 96 + 199 * 8 = 20,792 units of
    // height.
    column.SetChildForceExpandHeight(false);
    content.AddComponent<ContentSizeFitter>();
    scroll.SetContent(&content);

    for (int i = 0; i < Rows; ++i) {
        // 10 nodes per card: card, cover, title, author row with avatar and name, like button
        // with icon and count, and a badge.
        Node& card = content.AddChild("Card" + std::to_string(i));
        card.AddComponent<LayoutElement>().SetPreferredHeight(96);
        card.AddComponent<Image>();
        auto& row = card.AddComponent<HVLayoutGroup>();
        row.SetIsVertical(false);
        row.SetSpacing(12);
        row.SetPadding(12);
        Node& cover = card.AddChild("Cover");
        cover.AddComponent<LayoutElement>().SetPreferredWidth(128);
        cover.AddComponent<Image>();
        Node& info = card.AddChild("Info");
        info.AddComponent<HVLayoutGroup>().SetChildForceExpandHeight(false);
        info.AddChild("Title").AddComponent<Text>("核心训练 " + std::to_string(i), 16);
        Node& author = info.AddChild("Author");
        author.AddComponent<LayoutElement>().SetPreferredHeight(24);
        author.AddChild("Avatar").AddComponent<Image>();
        author.AddChild("Name").AddComponent<Text>("教练", 12);
        Node& like = card.AddChild("Like");
        like.AddComponent<LayoutElement>().SetPreferredWidth(44);
        like.AddComponent<Image>();
        like.AddComponent<Button>();
        like.AddChild("Icon").AddComponent<Text>("\xee\xa1\xbd", 24).SetIconFont(true);
        Text& count = like.AddChild("Count").AddComponent<Text>("0", 12);
        card.AddChild("Badge").AddComponent<Image>();
        // A raw pointer into the card's own subtree: the label has to exist for as long as the
        // card updates.
        card.AddComponent<CardController>().likes = &count;

        // 200 running tasks of the usual kinds.
        switch (i % 4) {
            // One task per card: 50 blink, 100 poll (cases 1 and 3) and 50 wait for the flag.
            case 0: card.RunTask(Blink(*card.Find("Badge"))); break;
            case 1: card.RunTask(Poll(g_counter)); break;
            case 2: card.RunTask(WaitForFlag(g_flag, g_counter)); break;
            default: card.RunTask(Poll(g_counter)); break;
        }
    }
}

void BM_EngineFrame(benchmark::State& state) {
    TestApp app(1080, 2340);
    app.Scenes().Register("List", BuildListScreen);
    app.LoadScene("List");
    std::size_t nodes = 0;
    // Depth-first walk with an explicit stack, done before timing starts. The pointers don't own
    // the nodes, so the tree must not change during it.
    std::vector<const Node*> stack{app.Find("Canvas")};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        ++nodes;
        for (const auto& c : n->Children()) stack.push_back(c.get());
    }
    int frame = 0;
    for (auto _ : state) {
        // True on frames 20, 40 and so on, and set before Frame() so that the tasks of that same
        // frame can see it.
        g_flag = (++frame % 20) == 0;
        app.Frame();
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    // None of the three coroutines ever returns, so tasks don't drop out of this count by
    // finishing.
    state.counters["tasks"] = static_cast<double>(app->Tasks().RunningCount());
}
// The reported median is taken over nine repetitions, each already an average over its iterations,
// so a single slow frame hardly shows in it.
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The same screen scrolled a little every frame (all transforms change), then the draw list the
// renderer walks and one pointer hit test.
void BM_ScrolledFrameWithDrawListAndHitTest(benchmark::State& state) {
    TestApp app(1080, 2340);
    app.Scenes().Register("List", BuildListScreen);
    app.LoadScene("List");
    auto& scroll = app.Find("Canvas/List")->Get<ScrollView>();
    std::vector<DrawItem> items;
    std::size_t hits = 0;
    float position = 1;
    for (auto _ : state) {
        // Steps from 1 down to about 0.05 in some 95 frames, then jumps back to 1, so the position
        // keeps changing however many iterations run.
        position = position > 0.05f ? position - 0.01f : 1;
        scroll.SetVerticalNormalizedPosition(position);
        app.Frame();
        // Built after Frame() so that the list reflects the position set for this iteration.
        DrawList::Build(app.GetApp(), items);
        hits += app->Events().HitTest({540, 1200}) != nullptr;
    }
    // Keeps the hit count observable, so the compiler can't discard the sum as unused.
    benchmark::DoNotOptimize(hits);
    state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_ScrolledFrameWithDrawListAndHitTest)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
