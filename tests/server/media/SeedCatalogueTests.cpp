/*
 * Tests the seed catalogue loader from three sides: the file named by STEPBACK_SEED_FILE, JSON
 * text built in memory, and files written to a temporary directory. One small valid seed is the
 * base for the in-memory tests. It is parsed as it stands to see references filled in, and broken
 * in one way per case to see that the error names the problem. The file tests reuse the same text
 * whole and cut in half. The last test checks the helpers for media names, addresses and colours
 * without a catalogue.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/media/SeedCatalogue.h"

namespace {

using nlohmann::json;
using server::SeedCatalogue;

// The smallest seed the loader accepts: one of everything.
json MinimalSeed() {
    // The json delimiter is needed because the text holds a parenthesis followed by a quote (in
    // the music name), which would end a plain raw string. Order matters too: the tests reach
    // entries by position, so "lin" must stay Creators[1] and the message without a Creator must
    // stay first.
    return json::parse(R"json({
      "Version": 1,
      "SystemUserId": "team",
      "FeedbackReply": "谢谢",
      "Categories": [{"Id": "yoga", "Name": "瑜伽"}],
      "Creators": [
        {"Id": "team", "Name": "小助手", "Image": "avatar-team.jpeg", "Color": "#2EC4B6"},
        {"Id": "lin", "Name": "林教练", "Image": "avatar-lin.jpeg", "Color": "#E4572E",
         "MySubscriptions": ["team"]}
      ],
      "SignInAvatars": [{"Image": "pick-1.jpeg", "Color": "#3A86FF", "Letter": "跳"}],
      "Videos": [{
        "Id": "yoga-01", "Creator": {"Id": "lin"}, "Title": "睡前瑜伽", "ShortDescription": "放松",
        "Description": "呼吸", "Url": "yoga-01.mp4", "ImageUrl": "yoga-01.jpeg", "Width": 1280,
        "Height": 720, "CategoryId": "yoga", "VideoLengthInSecond": 2, "Difficulty": 1,
        "Color": "#2A9D8F", "Published": "2026-12-01T08:00:00Z", "LikedBy": ["team"], "Liked": 99
      }],
      "Comments": [{"Id": "c-1", "VideoId": "yoga-01", "Creator": {"Id": "team"},
                    "Created": "2026-12-02T09:00:00Z", "Message": "好"}],
      "NewUserMessages": [{"Title": "欢迎", "Content": "你好", "Type": 0},
                          {"Title": "任务", "Content": "练一次", "Type": 1, "Creator": {"Id": "lin"}}],
      "StartPageSamples": [{"Title": "样例", "Url": "5minFatBurn.mp4", "ImageUrl": "5minFatBurn.jpeg",
                            "Width": 1280, "Height": 720, "VideoLengthInSecond": 2, "Color": "#E76F51"}],
      "DefaultVideo": {"Title": "徒手燃脂Tabata", "Url": "Default.mp4", "ImageUrl": "Default.jpeg",
                       "Width": 1280, "Height": 720, "VideoLengthInSecond": 2, "Difficulty": 2,
                       "Color": "#1D3557"},
      "SampleMusic": {"File": "music.mp3", "Name": "示例音乐(Bad guy)", "Seconds": 3}
    })json");
}

// A CJK character in UTF-8 is three bytes, the first of 0xE3 to 0xE9.
bool HasChinese(const service::Text& text) {
    // Absent text counts as not Chinese, so the callers need no null check of their own before
    // asking.
    if (!text) return false;
    // One matching byte is enough, so mixed titles such as "全身徒手Tabata" pass. The cast matters
    // where char is signed: 瑜 is E7 91 9C, and E7 would otherwise compare as a negative number.
    // ASCII and continuation bytes (80 to BF) lie below the range.
    for (char c : *text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xE3 && byte <= 0xE9) return true;
    }
    return false;
}

TEST(SeedCatalogue, ShippedFileHasTheWholeCatalogue) {
    auto loaded = SeedCatalogue::Load(STEPBACK_SEED_FILE);
    ASSERT_TRUE(loaded.Ok()) << loaded.Error();
    const SeedCatalogue& seed = loaded.Value();

    // These are lower bounds, so the catalogue can grow without a change here.
    EXPECT_GE(seed.Categories.size(), 8u);
    int landscape = 0, portrait = 0;
    std::set<std::string> categoriesUsed;
    for (const auto& sv : seed.Videos) {
        const auto& v = sv.Video;
        // Width alone tells the orientation: 1280 is landscape and 720 portrait, the two widths
        // named in the loader's own error text.
        landscape += v.Width == 1280 ? 1 : 0;
        portrait += v.Width == 720 ? 1 : 0;
        EXPECT_TRUE(HasChinese(v.Title)) << *v.Id;
        EXPECT_TRUE(HasChinese(v.ShortDescription)) << *v.Id;
        EXPECT_TRUE(HasChinese(v.Description)) << *v.Id;
        ASSERT_TRUE(v.Creator && v.Creator->Name && v.Creator->Image) << *v.Id;
        EXPECT_TRUE(v.CategoryName) << *v.Id;
        categoriesUsed.insert(*v.CategoryId);
    }
    EXPECT_GE(landscape, 3);
    EXPECT_GE(portrait, 2);
    // Comparing sizes is enough because the loader refuses duplicate categories and videos that
    // name an unknown one. The used ids are therefore a subset of the categories, and equal counts
    // mean equal sets.
    EXPECT_EQ(categoriesUsed.size(), seed.Categories.size()) << "every category should have a video";
    for (const auto& c : seed.Creators) EXPECT_TRUE(c.Info.Image) << *c.Info.Id;
    EXPECT_FALSE(seed.Comments.empty());
    EXPECT_GE(seed.SignInAvatars.size(), 2u);

    bool system = false, task = false;
    for (const auto& m : seed.NewUserMessages) {
        system = system || m.Type == service::MessageType::System;
        task = task || m.Type == service::MessageType::Task;
    }
    EXPECT_TRUE(system && task);

    // File stem and title of each sample, in the order the seed must list them. The comparison is
    // exact, down to the spelling of the stems and the space at the end of the last title, so a
    // change here needs the same change in the seed file.
    const std::vector<std::pair<std::string, std::string>> samples = {
        {"5minFatBurn", "全身徒手健身"},         {"5minFullbodtTabata", "全身徒手Tabata"},
        {"5minTebata3", "徒手燃脂Tabata"},       {"10minCalorieBurn", "中级快速燃脂"},
        {"12minKickingCalories", "有氧 HIIT 训练 "}};
    // This has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(seed.StartPageSamples.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(*seed.StartPageSamples[i].Video.Url, samples[i].first + ".mp4");
        EXPECT_EQ(*seed.StartPageSamples[i].Video.ImageUrl, samples[i].first + ".jpeg");
        EXPECT_EQ(*seed.StartPageSamples[i].Video.Title, samples[i].second);
    }
    // ASSERT rather than EXPECT, because the next lines dereference the value.
    ASSERT_TRUE(seed.DefaultVideo);
    EXPECT_EQ(*seed.DefaultVideo->Video.Title, "徒手燃脂Tabata");
    EXPECT_EQ(*seed.DefaultVideo->Video.ShortDescription, "五分钟徒手训练");
    EXPECT_EQ(seed.DefaultVideo->Video.Difficulty, service::Difficulty::Advance);
    ASSERT_TRUE(seed.SampleMusic);
    EXPECT_EQ(*seed.SampleMusic->Name, "示例音乐(Bad guy)");
}

TEST(SeedCatalogue, ResolvesReferencesForInsertion) {
    // The second argument is the name that error messages give as the source; no file of that name
    // is read.
    auto seed = SeedCatalogue::Parse(MinimalSeed().dump(), "minimal");
    ASSERT_TRUE(seed.Ok()) << seed.Error();
    const auto& v = seed.Value().Videos.at(0).Video;
    ASSERT_TRUE(v.Creator);
    // The seed's video holds only the creator's id "lin", so name and image must have been copied
    // in from the Creators list. The category name is found the same way, through CategoryId
    // "yoga".
    EXPECT_EQ(*v.Creator->Name, "林教练");
    EXPECT_EQ(*v.Creator->Image, "avatar-lin.jpeg");
    EXPECT_EQ(*v.CategoryName, "瑜伽");
    // The seed gives the video no Type, so Public comes from the loader. Difficulty is given as 1,
    // which maps to Medium.
    EXPECT_EQ(v.Type, service::VideoType::Public);
    EXPECT_EQ(v.Difficulty, service::Difficulty::Medium);
    EXPECT_EQ(seed.Value().Videos[0].Published.ToIsoString(), "2026-12-01T08:00:00Z");
    EXPECT_EQ(seed.Value().Videos[0].LikedBy, std::vector<std::string>{"team"});
    EXPECT_EQ(*seed.Value().Comments.at(0).Comment.Creator->Name, "小助手");
    // A message without a Creator comes from the system account.
    EXPECT_EQ(*seed.Value().NewUserMessages.at(0).Creator->Id, "team");
    EXPECT_EQ(*seed.Value().NewUserMessages.at(1).Creator->Name, "林教练");
    EXPECT_EQ(seed.Value().FindCreator("lin")->MySubscriptions, std::vector<std::string>{"team"});
    // An unknown id gives a null pointer, not an error.
    EXPECT_EQ(seed.Value().FindVideo("nope"), nullptr);
}

TEST(SeedCatalogue, RefusesBadFilesNamingTheProblem) {
    // The change edits a valid seed in place, and expected is a part of the error text that must
    // appear. The name only labels a failure.
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* expected;
    };
    // Each edit should leave the rest of the seed valid, or another rule may be reported instead
    // of the expected one. The "shared media file" case breaks two rules, since its stems differ
    // as well, so its text also requires that the reuse is reported. "sample stems differ"
    // therefore uses other.jpeg, which no other entry has. A braced list such as {"lin"} becomes a
    // JSON array with one string.
    const std::vector<Case> cases = {
        {"newer version", [](json& j) { j["Version"] = 2; }, "Version must be 1"},
        {"wrong member type", [](json& j) { j["Videos"][0]["Width"] = "wide"; }, "Videos[0].Width"},
        {"no categories", [](json& j) { j["Categories"] = json::array(); }, "at least one category"},
        {"duplicate category", [](json& j) { j["Categories"].push_back(j["Categories"][0]); }, "used twice"},
        {"id with a slash", [](json& j) { j["Videos"][0]["Id"] = "a/b"; }, "Videos[0]: Id \"a/b\""},
        {"unknown creator", [](json& j) { j["Videos"][0]["Creator"]["Id"] = "ghost"; }, "names no creator"},
        {"unknown category", [](json& j) { j["Videos"][0]["CategoryId"] = "none"; }, "names no category"},
        {"other category name", [](json& j) { j["Videos"][0]["CategoryName"] = "舞蹈"; }, "is not the name"},
        {"width of 1080", [](json& j) { j["Videos"][0]["Width"] = 1080; }, "1280 (landscape) or 720"},
        {"odd height", [](json& j) { j["Videos"][0]["Height"] = 721; }, "even numbers"},
        {"too long", [](json& j) { j["Videos"][0]["VideoLengthInSecond"] = 600; }, "VideoLengthInSecond"},
        {"path in url", [](json& j) { j["Videos"][0]["Url"] = "../x.mp4"; }, "must be a media file name"},
        {"cover not jpeg", [](json& j) { j["Videos"][0]["ImageUrl"] = "yoga-01.png"; }, "ending in .jpeg"},
        {"shared media file",
         [](json& j) { j["StartPageSamples"][0]["ImageUrl"] = "yoga-01.jpeg"; }, "already used by Videos[0]"},
        {"bad colour", [](json& j) { j["Creators"][0]["Color"] = "red"; }, "must be a colour"},
        {"no publication time", [](json& j) { j["Videos"][0].erase("Published"); }, "Published"},
        {"self subscription", [](json& j) { j["Creators"][1]["MySubscriptions"] = {"lin"}; }, "itself"},
        {"liked by stranger", [](json& j) { j["Videos"][0]["LikedBy"] = {"ghost"}; }, "LikedBy"},
        {"comment on nothing", [](json& j) { j["Comments"][0]["VideoId"] = "gone"; }, "names no video"},
        {"empty comment", [](json& j) { j["Comments"][0]["Message"] = ""; }, "Message"},
        {"custom message", [](json& j) { j["NewUserMessages"][0]["Type"] = 2; }, "0 (System) or 1 (Task)"},
        {"unknown system user", [](json& j) { j["SystemUserId"] = "nobody"; }, "SystemUserId"},
        {"sample stems differ",
         [](json& j) { j["StartPageSamples"][0]["ImageUrl"] = "other.jpeg"; }, "share their file stem"},
        {"no default video", [](json& j) { j.erase("DefaultVideo"); }, "DefaultVideo must be given"},
        {"music not mp3", [](json& j) { j["SampleMusic"]["File"] = "music.wav"; }, "ending in .mp3"},
        {"top level list", [](json& j) { j = json::array(); }, "must be an object"},
    };
    for (const auto& c : cases) {
        // A fresh seed for every case keeps one case's edit from reaching the next.
        json j = MinimalSeed();
        c.change(j);
        auto seed = SeedCatalogue::Parse(j.dump(), "case.json");
        // A seed that is wrongly accepted ends the whole test here, because the lines below read
        // its error. A wrong message only fails its own case, and the loop goes on.
        ASSERT_FALSE(seed.Ok()) << c.name;
        EXPECT_NE(seed.Error().find("seed file case.json: "), std::string::npos) << c.name << ": " << seed.Error();
        EXPECT_NE(seed.Error().find(c.expected), std::string::npos) << c.name << ": " << seed.Error();
    }
}

TEST(SeedCatalogue, LoadReportsUnreadableFiles) {
    // The process id keeps test programs running at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("seed-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& name, const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to Load. Binary mode keeps the bytes as given.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };

    auto missing = SeedCatalogue::Load((dir / "absent.json").string());
    ASSERT_FALSE(missing.Ok());
    EXPECT_NE(missing.Error().find("cannot be opened"), std::string::npos) << missing.Error();

    auto directory = SeedCatalogue::Load(dir.string());
    ASSERT_FALSE(directory.Ok());
    EXPECT_NE(directory.Error().find("is a directory"), std::string::npos) << directory.Error();

    const std::string full = MinimalSeed().dump();
    // The closing brace of the outer object is the last character, so half of the text can't be
    // complete JSON.
    auto truncated = SeedCatalogue::Load(write("truncated.json", full.substr(0, full.size() / 2)));
    ASSERT_FALSE(truncated.Ok());
    EXPECT_NE(truncated.Error().find("truncated.json"), std::string::npos) << truncated.Error();

    // E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, and the quote after it
    // can't continue one. The seed lacks other members too, so only the refusal is checked, not
    // its reason.
    auto notUtf8 = SeedCatalogue::Load(write("latin1.json", "{\"Version\": 1, \"FeedbackReply\": \"\xE9\"}"));
    EXPECT_FALSE(notUtf8.Ok());

    // One byte over the limit. Blanks alone aren't valid JSON either, so the message is checked to
    // show that the size was the reason.
    auto huge = SeedCatalogue::Load(write("huge.json", std::string(SeedCatalogue::MaxFileBytes + 1, ' ')));
    ASSERT_FALSE(huge.Ok());
    EXPECT_NE(huge.Error().find("more than"), std::string::npos) << huge.Error();

    // The uncut text loads from the same directory, which shows that the refusals above came from
    // the content and not from the place.
    auto good = SeedCatalogue::Load(write("good.json", full));
    EXPECT_TRUE(good.Ok()) << good.Error();
    std::filesystem::remove_all(dir);
}

TEST(SeedCatalogue, MediaNamesAndAddresses) {
    EXPECT_TRUE(server::IsMediaFileName("5minFatBurn.mp4", {".mp4"}));
    EXPECT_TRUE(server::IsMediaFileName("a.b-c_d.jpeg", {".jpeg", ".jpg"}));
    // In turn: empty, leading dot, a slash, leading dots, two dots in a row, a trailing space, an
    // extension in the wrong case, letters outside ASCII, and an extension with no stem.
    for (const char* bad : {"", ".hidden.mp4", "a/b.mp4", "..mp4", "a..b.mp4", "x.mp4 ", "x.MP4", "名字.mp4", ".mp4"})
        EXPECT_FALSE(server::IsMediaFileName(bad, {".mp4"})) << bad;
    // Exactly one slash joins the parts, whether both sides bring one or neither does.
    EXPECT_EQ(server::JoinMediaUrl("https://h:8443/video-game/files/", "/a.mp4"),
              "https://h:8443/video-game/files/a.mp4");
    EXPECT_EQ(server::JoinMediaUrl("https://h/video-game/files", "a.mp4"), "https://h/video-game/files/a.mp4");
    // The result has FF for full opacity in front of the six digits, and hex digits of either case
    // are read. A missing # or a digit past F gives no value.
    EXPECT_EQ(server::ParseColor("#3a86FF"), 0xFF3A86FFu);
    EXPECT_FALSE(server::ParseColor("3A86FF"));
    EXPECT_FALSE(server::ParseColor("#3A86FG"));
}

}  // namespace
