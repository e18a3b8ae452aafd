// The service's sample media: a first start that makes every clip, cover, avatar and the music of
// the shipped seed catalogue (it should take seconds, also on two cores), a later start that only
// checks the manifest, one figure frame, and one pairing QR-code picture.

#include <unistd.h>

#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "server/media/FigureDrawing.h"
#include "server/media/QrCodeImage.h"
#include "server/media/SampleMedia.h"
#include "server/media/SeedCatalogue.h"

namespace {

namespace fs = std::filesystem;

const server::SeedCatalogue& Seed() {
    static const server::SeedCatalogue seed = [] {
        auto loaded = server::SeedCatalogue::Load(STEPBACK_SEED_FILE);
        if (!loaded.Ok()) {
            std::fprintf(stderr, "%s\n", loaded.Error().c_str());
            std::abort();
        }
        return std::move(loaded).Value();
    }();
    return seed;
}

fs::path BenchDir(const char* name) {
    return fs::temp_directory_path() / ("stepback-media-bench-" + std::string(name) + "-" + std::to_string(::getpid()));
}

void BM_SampleMediaFirstStart(benchmark::State& state) {
    const fs::path dir = BenchDir("first");
    server::SampleMedia::Options options;
    options.Threads = static_cast<unsigned>(state.range(0));
    size_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        state.ResumeTiming();
        auto report = server::SampleMedia::Ensure(dir.string(), Seed(), options);
        if (!report.Ok()) {
            state.SkipWithError(report.Error().c_str());
            break;
        }
        files = report.Value().Generated.size();
    }
    state.counters["files"] = static_cast<double>(files);
    fs::remove_all(dir);
}
BENCHMARK(BM_SampleMediaFirstStart)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_SampleMediaCachedStart(benchmark::State& state) {
    // Made once: the benchmark library calls this function several times to size its run.
    static const fs::path dir = BenchDir("cached");
    static const auto first = server::SampleMedia::Ensure(dir.string(), Seed());
    if (!first.Ok()) {
        state.SkipWithError(first.Error().c_str());
        return;
    }
    for (auto _ : state) {
        auto report = server::SampleMedia::Ensure(dir.string(), Seed());
        if (!report.Ok() || !report.Value().Generated.empty()) {
            state.SkipWithError("the cached start made files");
            break;
        }
    }
}
BENCHMARK(BM_SampleMediaCachedStart)->Unit(benchmark::kMillisecond);

void BM_FigureFrame1280x720(benchmark::State& state) {
    std::vector<uint8_t> frame(server::FigureDrawing::I420Size(1280, 720));
    double t = 0;
    for (auto _ : state) {
        server::FigureDrawing::DrawI420(frame.data(), 1280, 720, t, 0xFFE4572Eu, 0xFF26140Fu);
        t += 1.0 / 15;
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_FigureFrame1280x720)->Unit(benchmark::kMicrosecond);

void BM_PairingQrCode(benchmark::State& state) {
    const std::string link = "https://192.168.1.20:8080/?clientId=3f2a9c1e-77b0-4e6a-9d0f-0123456789ab";
    for (auto _ : state) {
        auto jpeg = server::QrCodeImage::MakeJpeg(link, server::QrErrorLevel::L, 0, 4);
        benchmark::DoNotOptimize(jpeg);
    }
}
BENCHMARK(BM_PairingQrCode)->Unit(benchmark::kMicrosecond);

}  // namespace
