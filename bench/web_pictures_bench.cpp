// Picture requests of a list screen: 100 requests for 20 distinct addresses in one frame must
// cause exactly 20 downloads; a cached picture calls back in the same frame without traffic.

#include <benchmark/benchmark.h>

#include "bench/web_bench_world.h"
#include "platform/http/TinyServer.h"

namespace {

using web_bench::World;

// Taken modulo Distinct, the 100 requests ask for each of the 20 addresses five times.
constexpr int Requests = 100;
constexpr int Distinct = 20;

// The member order matters: the server is built on the world's GLib context, so the world must be
// constructed before it and destroyed after it.
struct PictureWorld {
    World world{0, ""};
    testing_http::TinyServer server{world.Context()};
    PictureWorld() {
        for (int i = 0; i < Distinct; ++i)
            server.Answer("/avatar" + std::to_string(i) + ".png", {200, testing_http::PngBytes(64, 64), "image/png"});
    }
    // The round in the query makes the addresses of each round new, so pictures cached in an
    // earlier round cannot answer for them.
    std::string Url(int round, int i) const {
        return server.Url("/avatar" + std::to_string(i) + ".png") + "?round=" + std::to_string(round);
    }
};

void BM_HundredRequestsTwentyAddressesOneFrame(benchmark::State& state) {
    PictureWorld w;
    int round = 0;
    int downloads = 0;
    for (auto _ : state) {
        ++round;
        // The counter runs on across rounds, so the downloads of this round are the difference
        // from its value here.
        const std::size_t before = w.world.Http().RequestsStarted();
        int callbacks = 0;
        // All requests are started before any frame runs, so repeats of an address meet a download
        // that is still under way.
        for (int r = 0; r < Requests; ++r)
            w.world.Screen().RunTask(service::WebRequestHelper::GetTextureFromUrl(
                w.Url(round, r % Distinct), &w.world.Screen(),
                [&callbacks](std::shared_ptr<engine::Texture> t) { callbacks += t && t->Width() == 64; }));
        // Only textures 64 wide are counted, so a missing or wrong picture shows up here as a
        // timeout.
        if (!w.world.FramesUntil([&] { return callbacks == Requests; })) {
            state.SkipWithError("not every picture arrived");
            break;
        }
        downloads = static_cast<int>(w.world.Http().RequestsStarted() - before);
        if (downloads != Distinct) {
            state.SkipWithError("the downloads were not de-duplicated");
            break;
        }
    }
    // Holds the figure of the last round that got all its pictures.
    state.counters["downloads_per_round"] = downloads;
}
BENCHMARK(BM_HundredRequestsTwentyAddressesOneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CachedPicturesCallBackInTheSameFrame(benchmark::State& state) {
    PictureWorld w;
    int ready = 0;
    // Fills the cache outside the timed loop, with round 0 addresses that the loop then asks for
    // again.
    for (int i = 0; i < Distinct; ++i)
        w.world.Screen().RunTask(service::WebRequestHelper::DownloadImageIfNotExist(w.Url(0, i), [&ready] { ++ready; }));
    if (!w.world.FramesUntil([&] { return ready == Distinct; })) {
        state.SkipWithError("the pictures did not download");
        return;
    }
    // Read after the warm-up, so its 20 downloads do not count as traffic.
    const std::size_t before = w.world.Http().RequestsStarted();
    for (auto _ : state) {
        int callbacks = 0;
        for (int r = 0; r < Requests; ++r)
            w.world.Screen().RunTask(service::WebRequestHelper::GetTextureFromUrl(
                w.Url(0, r % Distinct), &w.world.Screen(),
                [&callbacks](std::shared_ptr<engine::Texture> t) { callbacks += t != nullptr; }));
        // No frame ran: every callback came at once.
        if (callbacks != Requests) {
            state.SkipWithError("a cached picture did not call back at once");
            break;
        }
    }
    // Checked once after the loop, which covers all the iterations together.
    if (w.world.Http().RequestsStarted() != before) state.SkipWithError("cached pictures caused traffic");
    state.counters["requests_after_cached"] = static_cast<double>(w.world.Http().RequestsStarted() - before);
}
BENCHMARK(BM_CachedPicturesCallBackInTheSameFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
