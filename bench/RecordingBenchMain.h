#pragma once
// The shared main() of the recording benchmarks: the recording length (STEPBACK_BENCH_SECONDS, or
// --seconds=N, or --long for 60 s), a log sink that counts the recorders' dropped-picture warnings
// and passes warnings and errors to stderr, and the Google Benchmark run with the other flags.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/Log.h"

namespace bench {

// Sets `seconds` (kept when nothing asks for another length, or when the length asked is not a
// positive number) and runs the benchmarks; `prepare` runs once before them.
inline int RunRecordingBenchmarks(int argc, char** argv, double& seconds, std::atomic<int>& dropWarnings,
                                  const std::function<void()>& prepare = {}) {
    const double fallback = seconds;
    if (const char* asked = std::getenv("STEPBACK_BENCH_SECONDS")) seconds = std::atof(asked);
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) seconds = 60;
        else if (std::strncmp(argv[i], "--seconds=", 10) == 0) seconds = std::atof(argv[i] + 10);
        else rest.push_back(argv[i]);
    }
    if (!(seconds > 0)) seconds = fallback;
    engine::Log::SetSink([&dropWarnings](engine::LogLevel level, std::string_view line) {
        if (level == engine::LogLevel::Warning && line.find("dropped") != std::string_view::npos) ++dropWarnings;
        if (level != engine::LogLevel::Info) std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
    if (prepare) prepare();
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    engine::Log::SetSink({});
    return 0;
}

}  // namespace bench
