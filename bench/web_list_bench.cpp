// Fetch and parse of a 1,000-video list from the local service on 127.0.0.1 with the request
// helper's typed Get, as a list screen does it (target: at most 30 ms median).

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <vector>

#include "bench/web_bench_world.h"
#include "server/Service.h"
#include "service/web/ServiceEndpoints.h"

namespace {

// Sets both the number of videos added to the seed and the count each fetched list must have.
constexpr int ListSize = 1000;

// The seed catalogue with one more category that holds ListSize copies of its first video.
std::string WriteBigSeed(const std::string& directory) {
    std::ifstream in(STEPBACK_SEED_FILE);
    nlohmann::json seed = nlohmann::json::parse(in);
    seed["Categories"].push_back({{"Id", "bench"}, {"Name", "Bench"}});
    // A copy, not a reference: the loop appends to the same Videos array, and a reallocation would
    // leave a reference to its first element dangling.
    const nlohmann::json model = seed["Videos"][0];
    for (int i = 0; i < ListSize; ++i) {
        nlohmann::json video = model;
        video["Id"] = "bench-" + std::to_string(i);
        video["Title"] = "Bench video " + std::to_string(i);
        video["CategoryId"] = "bench";
        video["Url"] = "bench-" + std::to_string(i) + ".mp4";
        video["ImageUrl"] = "bench-" + std::to_string(i) + ".jpeg";
        seed["Videos"].push_back(video);
    }
    const std::string path = directory + "/seed.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the service is given its path.
    std::ofstream(path) << seed.dump();
    return path;
}

void BM_FetchAndParseThousandVideos(benchmark::State& state) {
    // Declared first so that it is destroyed last, after the world and the service that keep their
    // files in it.
    testing_http::TempDirectory serviceDir;
    server::ServiceOptions options;
    options.DataDirectory = serviceDir.Path() + "/service";
    options.Host = "127.0.0.1";
    // No fixed port is asked for; the one in use is read back with ApiPort() once the service has
    // started.
    options.ApiPort = 0;
    options.Port = 0;
    options.GenerateSampleMedia = false;
    options.SeedFile = WriteBigSeed(serviceDir.Path());
    auto running = server::Service::Start(options);
    if (!running.Ok()) {
        state.SkipWithError(running.Error().c_str());
        return;
    }
    auto service = std::move(running).Value();
    web_bench::World world(service->ApiPort(), service->CaCertificateFile());
    const std::string url = service::Endpoints::CategoryVideos("bench");

    std::vector<double> milliseconds;
    std::size_t received = 0;
    for (auto _ : state) {
        // Zero also means "not arrived yet" to the wait below, so the count of the previous
        // iteration must be cleared before the next request.
        received = 0;
        const auto start = std::chrono::steady_clock::now();
        world.Screen().RunTask(service::WebRequestHelper::Get<std::vector<service::Video>>(
            url, [&received](std::vector<service::Video> videos) { received = videos.size(); }, nullptr));
        if (!world.FramesUntil([&] { return received != 0; })) {
            state.SkipWithError("the list did not arrive");
            break;
        }
        // Each sample runs from before the request is made to the frame after which the parsed
        // list has reached the callback.
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (received != ListSize) {
            state.SkipWithError("the list does not hold 1,000 videos");
            break;
        }
    }
    // Stays empty when the first fetch times out; indexing it then would read past its end.
    if (!milliseconds.empty()) {
        std::sort(milliseconds.begin(), milliseconds.end());
        // With an even number of samples this takes the upper of the middle two: of four, index 2,
        // the third smallest.
        state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
        state.counters["videos"] = static_cast<double>(received);
    }
}
BENCHMARK(BM_FetchAndParseThousandVideos)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
