// A first start with everything a new data directory gets (seed, sample media, certificates) and
// a second start on the same directory, which keeps the data and adds nothing twice.

#include <gtest/gtest.h>

#include <filesystem>

#include "server/HttpsClient.h"
#include "server/Service.h"
#include "service/Json.h"

namespace server::test {
namespace {

TEST(FirstStart, MakesMediaOnceAndKeepsTheDataOnRestart) {
    std::string pattern = (std::filesystem::temp_directory_path() / "stepback-first-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    ServiceOptions options;
    options.DataDirectory = dir;
    options.Host = "127.0.0.1";
    options.ApiPort = 0;
    options.Port = 0;

    size_t videoCount = 0;
    {
        auto running = Service::Start(options);
        ASSERT_TRUE(running.Ok()) << running.Error();
        HttpsClient client(running.Value()->CaCertificateFile());
        auto list = client.Get(running.Value()->ApiBaseUrl() + "/api/workout/users/test/videos?type=Latest");
        ASSERT_EQ(list.Status, 200);
        auto videos = service::FromJson<std::vector<service::Video>>(list.Body);
        ASSERT_TRUE(videos.Ok());
        ASSERT_FALSE(videos.Value().empty());
        videoCount = videos.Value().size();
        // Every catalogue clip and cover exists; a player's first range request gets the MP4 header.
        for (const auto& video : videos.Value()) {
            HttpCall head;
            head.Url = *video.Url;
            head.Headers = {{"Range", "bytes=0-1023"}};
            auto clip = client.Send(head);
            ASSERT_EQ(clip.Status, 206) << *video.Url;
            ASSERT_EQ(clip.Body.size(), 1024u);
            EXPECT_EQ(clip.Body.substr(4, 4), "ftyp") << *video.Url;
            auto cover = client.Get(*video.ImageUrl);
            ASSERT_EQ(cover.Status, 200) << *video.ImageUrl;
            EXPECT_EQ(cover.Body.substr(0, 2), "\xFF\xD8") << "a JPEG";
        }
        // Avatars of creators are there too.
        auto avatar = client.Get(*videos.Value().front().Creator->Image);
        EXPECT_EQ(avatar.Status, 200);
    }
    // The sample media, the certificates and the database are the service user's alone.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const auto status = std::filesystem::symlink_status(entry.path());
        const auto expected = std::filesystem::is_directory(status) ? std::filesystem::perms::owner_all
                                                                    : std::filesystem::perms::owner_read |
                                                                          std::filesystem::perms::owner_write;
        EXPECT_EQ(status.permissions(), expected) << entry.path();
    }
    const auto mediaWritten = std::filesystem::last_write_time(dir + "/media/.sample-media.json");
    const std::string ca = dir + "/tls/ca.pem";
    const auto caWritten = std::filesystem::last_write_time(ca);
    {
        auto running = Service::Start(options);
        ASSERT_TRUE(running.Ok()) << running.Error();
        HttpsClient client(running.Value()->CaCertificateFile());
        auto list = client.Get(running.Value()->ApiBaseUrl() + "/api/workout/users/test/videos?type=Latest");
        auto videos = service::FromJson<std::vector<service::Video>>(list.Body);
        ASSERT_TRUE(videos.Ok());
        EXPECT_EQ(videos.Value().size(), videoCount) << "the seed went in once";
    }
    EXPECT_EQ(std::filesystem::last_write_time(ca), caWritten) << "the authority is kept";
    EXPECT_EQ(std::filesystem::last_write_time(dir + "/media/.sample-media.json"), mediaWritten);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server::test
