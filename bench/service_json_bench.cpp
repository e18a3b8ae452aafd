// Reading a catalogue answer of 1,000 videos (about 1 MB of JSON, Chinese and English texts) and writing a signed-in user
// whose three video lists hold 1,000 videos each, as User.json is written on every update.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "service/Json.h"

namespace {

// Everything is derived from i, so each run works on the same data. Creators repeat after 37
// videos and categories after 8, as in a catalogue where many videos share them.
service::Video SampleVideo(int i) {
    service::Video v;
    // Adding 100000 keeps this part at six digits, so ids have the same length for every i used
    // here: 7 gives 100007 and 999 gives 100999.
    v.Id = "5f1c2d3e-" + std::to_string(100000 + i) + "-4a5b-9c8d-0e1f2a3b4c5d";
    v.Creator = service::UserBasicInfo{service::Text("creator-" + std::to_string(i % 37)),
                                       service::Text("健身教练小王"),
                                       service::Text("https://127.0.0.1:8443/video-game/files/avatars/" +
                                                     std::to_string(i % 37) + ".png")};
    v.Title = "徒手燃脂Tabata 第" + std::to_string(i) + "节";
    v.ShortDescription = "五分钟徒手训练，无需器械";
    v.Description =
        "A fast and intense five-minute workout. It needs no equipment at all. Follow the coach and "
        "keep moving until the timer ends. 跟着教练一起练习，每天坚持五分钟，燃烧脂肪，塑造线条。"
        "适合所有水平的练习者，动作简单易学，效果显著。Warm up first and cool down after. 每组动作之间休息十秒，注意呼吸节奏。";
    v.Url = "https://127.0.0.1:8443/video-game/files/videos/" + std::to_string(i) + ".mp4";
    v.ImageUrl = "https://127.0.0.1:8443/video-game/files/covers/" + std::to_string(i) + ".jpg";
    // Odd numbers are landscape and even ones portrait.
    v.Width = i % 2 ? 1280 : 720;
    v.Height = i % 2 ? 720 : 1280;
    v.CategoryName = "燃脂";
    v.CategoryId = std::to_string(i % 8);
    v.VideoLengthInSecond = 300 + i;
    v.Difficulty = static_cast<service::Difficulty>(i % 3);
    v.Type = service::VideoType::Public;
    v.Liked = i * 3;
    v.Favorited = i;
    v.Comments = i % 50;
    v.Tags = std::vector<std::string>{"tabata", "燃脂", "home"};
    return v;
}

std::vector<service::Video> SampleVideos(int count) {
    std::vector<service::Video> videos;
    for (int i = 0; i < count; ++i) videos.push_back(SampleVideo(i));
    return videos;
}

void ReadVideoList(benchmark::State& state) {
    // Made once before the loop, so only the parsing is timed.
    const std::string text = service::ToJson(SampleVideos(1000));
    for (auto _ : state) {
        auto list = service::FromJson<std::vector<service::Video>>(text);
        // The size is checked too, so that a parse that stops early can't pass as a fast one.
        if (!list.Ok() || list.Value().size() != 1000) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(list);
    }
    state.counters["json_bytes"] = static_cast<double>(text.size());
    // Total bytes over all iterations, from which the library works out a throughput.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
// Five repetitions, of which only the aggregates such as mean, median and deviation are printed,
// so noise between them can be seen.
BENCHMARK(ReadVideoList)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The user is built before the loop. The string is created and freed inside it, so the time
// includes allocating the output, with 3,000 videos in it.
void WriteUserWithFullLists(benchmark::State& state) {
    service::User user;
    user.Id = "user-1";
    user.Name = "练习者";
    user.MyWorkoutList = SampleVideos(1000);
    user.Liked = SampleVideos(1000);
    user.MyFavorite = SampleVideos(1000);
    for (int i = 0; i < 100; ++i)
        user.MySubscriptions.push_back(service::UserBasicInfo{service::Text(std::to_string(i)),
                                                              service::Text("教练"), std::nullopt});
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = service::ToJson(user);
        // Kept for the counter after the loop, where `text` no longer exists.
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(WriteUserWithFullLists)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
