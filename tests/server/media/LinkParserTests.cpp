/*
 * Checks that LinkParser turns a link to one of the service's own sample files, even one buried in
 * share text, into the video answer the app reads. The fixture loads the seed catalogue before
 * each test and builds parsers from it and a fixed list of hosts. The tests then feed in links
 * that must resolve, one answer that must survive a trip through JSON, and links that must be
 * refused with an error.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/media/LinkParser.h"
#include "server/media/SeedCatalogue.h"
#include "service/Json.h"

namespace {

using server::LinkParser;

const char* const Base = "https://192.168.1.20:8443/video-game/files";

class LinkParserTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against an empty
    // catalogue.
    void SetUp() override {
        auto seed = server::SeedCatalogue::Load(STEPBACK_SEED_FILE);
        ASSERT_TRUE(seed.Ok()) << seed.Error();
        _seed = std::move(seed).Value();
    }

    // Entries with a port match that port only. The bare "stepback.test" matches the scheme's
    // default port: https without a port and http with :80 resolve below, while https with :8443
    // is refused.
    LinkParser Parser() const {
        return LinkParser(_seed, {"localhost:8443", "127.0.0.1:8443", "[::1]:8443", "192.168.1.20:8443",
                                  "stepback.test"});
    }

    server::SeedCatalogue _seed;
};

TEST_F(LinkParserTest, AnswersSharedSampleLinksInTheParserForm) {
    const LinkParser parser = Parser();
    struct Case {
        std::string link;
        std::string stem;
    };
    // The cases vary host, letter case, query and fragment, scheme and surrounding text. The .jpeg
    // link shows that a cover's address leads to the same video as its clip.
    const std::vector<Case> cases = {
        {"https://localhost:8443/video-game/files/5minFatBurn.mp4", "5minFatBurn"},
        {"https://127.0.0.1:8443/video-game/files/12minKickingCalories.jpeg", "12minKickingCalories"},
        {"https://[::1]:8443/video-game/files/default-video.mp4", "default-video"},
        {"https://LOCALHOST:8443/video-game/files/yoga-01.mp4?share=1#t", "yoga-01"},
        {"https://stepback.test/video-game/files/short-dance-01.mp4", "short-dance-01"},
        {"http://stepback.test:80/video-game/files/hiit-01.mp4", "hiit-01"},
        {"3.87 复制打开，看看【林教练】的作品 https://localhost:8443/video-game/files/fat-burn-01.mp4 #燃脂", "fat-burn-01"},
    };
    for (const auto& c : cases) {
        auto answer = parser.Parse(c.link, Base);
        ASSERT_TRUE(answer.Ok()) << c.link << ": " << answer.Error();
        const service::DouYinVideo& v = answer.Value();
        EXPECT_EQ(v.aweme_id, c.stem) << c.link;
        const std::string clip = std::string(Base) + "/" + c.stem + ".mp4";
        // The nested values are checked before they are dereferenced, so a missing one ends the
        // test with the link in the message.
        ASSERT_TRUE(v.video_data && v.video_data->nwm_video_url_HQ) << c.link;
        EXPECT_EQ(*v.video_data->nwm_video_url_HQ, clip);
        EXPECT_EQ(*v.video_data->wm_video_url, clip);
        ASSERT_TRUE(v.cover_data && v.cover_data->cover && v.cover_data->cover->url_list) << c.link;
        EXPECT_EQ(v.cover_data->cover->url_list->at(0), std::string(Base) + "/" + c.stem + ".jpeg");
    }
}

TEST_F(LinkParserTest, AnswerTravelsAsTheAppReadsIt) {
    auto answer = Parser().Parse("https://localhost:8443/video-game/files/5minTebata3.mp4", Base);
    ASSERT_TRUE(answer.Ok()) << answer.Error();
    const std::string json = service::ToJson(answer.Value());
    auto back = service::FromJson<service::DouYinVideo>(json);
    ASSERT_TRUE(back.Ok()) << back.Error();
    EXPECT_EQ(back.Value(), answer.Value());
    // The round trip alone would also pass if writer and reader agreed on a wrong field name; this
    // pins the name in the JSON itself.
    EXPECT_NE(json.find("\"aweme_id\":\"5minTebata3\""), std::string::npos) << json;
}

TEST_F(LinkParserTest, OtherLinksAreNotFound) {
    const LinkParser parser = Parser();
    // Most entries differ from a good link in one part, such as port, host, folder, stem or
    // scheme, so a failure points at the check that let it through.
    const std::vector<std::string> links = {
        "",
        "没有链接的分享文字",
        "https://v.douyin.com/iRNBho6u/",
        "https://localhost:9999/video-game/files/5minFatBurn.mp4",
        "http://localhost:8443/video-game/files/5minFatBurn.mp4x",
        "https://stepback.test:8443/video-game/files/5minFatBurn.mp4",
        "https://evil.example/video-game/files/5minFatBurn.mp4",
        "https://localhost:8443/video-game/files/unknown.mp4",
        "https://localhost:8443/video-game/files/%2e%2e%2f5minFatBurn.mp4",
        "https://localhost:8443/video-game/files/sub/5minFatBurn.mp4",
        "https://localhost:8443/other/5minFatBurn.mp4",
        "https://localhost:8443/video-game/files/",
        "ftp://localhost:8443/video-game/files/5minFatBurn.mp4",
        "xhttps://localhost:8443/video-game/files/5minFatBurn.mp4",
        "https://local host:8443/video-game/files/5minFatBurn.mp4",
    };
    for (const auto& link : links) {
        auto answer = parser.Parse(link, Base);
        ASSERT_FALSE(answer.Ok()) << link;
        EXPECT_FALSE(answer.Error().empty());
    }
}

}  // namespace
