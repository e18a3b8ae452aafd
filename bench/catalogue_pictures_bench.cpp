// Covers arriving on the home screen: 50 cards, each with its own 640 x 360 JPEG cover and one of
// seven creators' pictures, served over HTTP on loopback. Figures: the time until the first
// screen's pictures are all shown ("first_screen_ms"), and each frame's main-thread time (engine
// frame and drawing) while they arrive and while the list is then scrolled to its end, so that
// every cover arrives ("max_frame_ms", "p95_frame_ms", "frames_over_33ms"; the aim is none). The
// frame that opens the screen is given apart ("open_frame_ms").

#include <benchmark/benchmark.h>

#include "bench/catalogue_bench_world.h"
#include "catalogue/CardPicture.h"
#include "catalogue/CatalogueNames.h"
#include "media/MyScrollView.h"

namespace {

using catalogue_bench::FrameTimes;
using catalogue_bench::World;

constexpr int Cards = 50;
constexpr double BudgetMs = 33;

// The covers of the cards whose top lies within the shown part of the list.
std::vector<catalogue::CardPicture*> VisibleCovers(engine::TestApp& app) {
    std::vector<catalogue::CardPicture*> covers;
    engine::Node* list = app.Find("Canvas/Page/List");
    engine::Node* content = app.Find("Canvas/Page/List/SearchContainer");
    if (!list || !content) return covers;
    const float bottom = list->WorldCorners()[2].y;
    for (std::size_t i = 1; i < content->ChildCount(); ++i) {
        // The row's own rect: it is laid out whether or not its insides are on yet.
        engine::Node* cover = content->Child(i)->Find(catalogue::CatalogueNames::CardCover);
        if (!cover || content->Child(i)->WorldCorners()[0].y > bottom) continue;
        covers.push_back(cover->GetComponent<catalogue::CardPicture>());
    }
    return covers;
}

void FiftyCoversArrive(benchmark::State& state) {
    FrameTimes arriving, scrolling;
    double firstScreenMs = 0;
    double openMs = 0;
    double worstDrawMs = 0;
    double cpuMax = 0;
    for (auto _ : state) {
        World world;
        std::string why;
        if (!world.StartRenderer(why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        std::vector<service::Video> videos;
        const std::string cover = testing_http::JpegBytes(640, 360);
        const std::string avatar = testing_http::JpegBytes(128, 128);
        for (int i = 0; i < Cards; ++i) {
            world.Server().Answer("/cover" + std::to_string(i) + ".jpeg", {200, cover, "image/jpeg"});
            videos.push_back(World::Landscape(i, world.Server().Url("/cover" + std::to_string(i) + ".jpeg"),
                                              world.Server().Url("/avatar" + std::to_string(i % 7) + ".jpeg")));
        }
        for (int i = 0; i < 7; ++i) world.Server().Answer("/avatar" + std::to_string(i) + ".jpeg", {200, avatar, "image/jpeg"});
        world.CacheHotList(videos);
        world.StartServing();

        const auto begin = std::chrono::steady_clock::now();
        // The frame that builds the screen (and the renderer's first glyphs) is given apart.
        (void)world.App().Scenes().LoadScene("Home");
        openMs = world.TimedFrame();
        double worstDraw = 0;
        const bool firstScreen = world.FramesUntil(arriving, [&] {
            if (!arriving.Ms.empty() && arriving.Ms.back() >= arriving.Max()) worstDraw = world.LastDrawMs;
            auto covers = VisibleCovers(world.App());
            return !covers.empty() &&
                   std::all_of(covers.begin(), covers.end(), [](catalogue::CardPicture* c) { return c && c->ShowsPicture(); });
        });
        worstDrawMs = worstDraw;
        firstScreenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (!firstScreen) {
            state.SkipWithError("the first screen's covers did not arrive");
            return;
        }
        // Down the list to its end, a screen's height every few frames, until every cover is shown.
        auto& list = world.App().Get<media::MyScrollView>("Canvas/Page/List");
        engine::Node* content = world.App().Find("Canvas/Page/List/SearchContainer");
        const bool all = world.FramesUntil(scrolling, [&] {
            float y = list.VerticalNormalizedPosition();
            list.SetVerticalNormalizedPosition(std::max(0.0f, y - 0.01f));
            for (std::size_t i = 1; i < content->ChildCount(); ++i) {
                engine::Node* c = content->Child(i)->Find(catalogue::CatalogueNames::CardCover);
                auto* picture = c ? c->GetComponent<catalogue::CardPicture>() : nullptr;
                if (picture && !picture->ShowsPicture()) return false;
            }
            return content->ChildCount() == Cards + 2;
        });
        cpuMax = world.Cpu.Max();
        if (!all) {
            int shown = 0, requested = 0;
            for (std::size_t i = 1; i < content->ChildCount(); ++i) {
                engine::Node* c = content->Child(i)->Find(catalogue::CatalogueNames::CardCover);
                auto* picture = c ? c->GetComponent<catalogue::CardPicture>() : nullptr;
                shown += picture && picture->ShowsPicture();
                requested += picture && picture->Requested();

            }
            const std::string why = "not every cover arrived: " + std::to_string(shown) + " shown, " +
                                    std::to_string(requested) + " asked for, of " + std::to_string(content->ChildCount() - 1);
            state.SkipWithError(why.c_str());
        }
    }
    FrameTimes every = arriving;
    every.Ms.insert(every.Ms.end(), scrolling.Ms.begin(), scrolling.Ms.end());
    state.counters["first_screen_ms"] = firstScreenMs;
    state.counters["open_frame_ms"] = openMs;
    state.counters["first_screen_worst_frame_draw_ms"] = worstDrawMs;
    state.counters["max_frame_ms"] = every.Max();
    state.counters["p95_frame_ms"] = every.Percentile(0.95);
    state.counters["frames_over_33ms"] = every.Over(BudgetMs);
    state.counters["frames"] = static_cast<double>(every.Ms.size());
    state.counters["max_frame_index"] = every.Ms.empty() ? 0 : static_cast<double>(std::max_element(every.Ms.begin(), every.Ms.end()) - every.Ms.begin());
    state.counters["max_frame_cpu_ms"] = cpuMax;
    if (every.Over(BudgetMs) > 0) state.SetLabel("frames over budget");
}
BENCHMARK(FiftyCoversArrive)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
