// A first start with everything a new data directory gets (seed, sample media, certificates) and
// a second start on the same directory, which keeps the data and adds nothing twice; fresh data
// directories that take their sample media from a cache made once.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "server/HttpsClient.h"
#include "server/Service.h"
#include "server/media/SampleMedia.h"
#include "service/Json.h"

namespace server::test {
namespace {

// Runs the whole service in this process on loopback, inspects what it wrote to its data
// directory, then starts it again on the same directory. Unchanged file times and an unchanged
// video count show that the later start made nothing anew. The cache test compares inode numbers
// instead, because a hard link shares its inode with the source while a copy gets its own. Port 0
// lets the system choose free ports, so addresses are taken from the running service.
TEST(FirstStart, MakesMediaOnceAndKeepsTheDataOnRestart) {
    std::string pattern = (std::filesystem::temp_directory_path() / "stepback-first-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    ServiceOptions options;
    options.DataDirectory = dir;
    options.Host = "127.0.0.1";
    options.ApiPort = 0;
    options.Port = 0;

    // Declared outside the block because the second start is compared with it after the first
    // service is gone.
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
            // An MP4 file starts with a four-byte box size followed by the box type, so "ftyp"
            // stands at offset 4.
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
        // symlink_status looks at the entry itself, where status would follow a link and report
        // its target's mode.
        const auto status = std::filesystem::symlink_status(entry.path());
        // The | binds tighter than the conditional, so both read and write belong to the file
        // branch: 0700 for a folder, 0600 for a file.
        const auto expected = std::filesystem::is_directory(status) ? std::filesystem::perms::owner_all
                                                                    : std::filesystem::perms::owner_read |
                                                                          std::filesystem::perms::owner_write;
        EXPECT_EQ(status.permissions(), expected) << entry.path();
    }
    // Both times are taken after the first service has ended, so a later change can only come from
    // the second start.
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
    // A newly made authority would no longer match the certificate that clients had installed, so
    // a restart must leave the file untouched.
    EXPECT_EQ(std::filesystem::last_write_time(ca), caWritten) << "the authority is kept";
    EXPECT_EQ(std::filesystem::last_write_time(dir + "/media/.sample-media.json"), mediaWritten);
    std::filesystem::remove_all(dir);
}

// A seed with one short clip, so that making its media takes a moment.
constexpr const char* SmallSeed = R"json({
  "Version": 1, "SystemUserId": "team", "FeedbackReply": "谢谢",
  "Categories": [{"Id": "yoga", "Name": "瑜伽"}],
  "Creators": [{"Id": "team", "Name": "小助手", "Image": "avatar-team.jpeg", "Color": "#2EC4B6"}],
  "SignInAvatars": [{"Image": "pick-1.jpeg", "Color": "#3A86FF", "Letter": "跳"}],
  "Videos": [{"Id": "yoga-01", "Creator": {"Id": "team"}, "Title": "睡前瑜伽", "Url": "yoga-01.mp4",
              "ImageUrl": "yoga-01.jpeg", "Width": 1280, "Height": 720, "CategoryId": "yoga",
              "VideoLengthInSecond": 1, "Difficulty": 1, "Color": "#2A9D8F",
              "Published": "2026-12-01T08:00:00Z"}],
  "Comments": [], "NewUserMessages": [],
  "StartPageSamples": [{"Title": "样例", "Url": "sample.mp4", "ImageUrl": "sample.jpeg", "Width": 1280,
                        "Height": 720, "VideoLengthInSecond": 1, "Color": "#E76F51"}],
  "DefaultVideo": {"Title": "默认", "Url": "Default.mp4", "ImageUrl": "Default.jpeg", "Width": 1280,
                   "Height": 720, "VideoLengthInSecond": 1, "Difficulty": 2, "Color": "#1D3557"},
  "SampleMusic": {"File": "music.mp3", "Name": "示例音乐", "Seconds": 1}
})json";

// mkdtemp replaces the X's in place, so it needs a writable buffer; the returned string is a copy
// that outlives `pattern`.
std::string FreshFolder(const char* what) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("stepback-") + what + "-XXXXXX")).string();
    return mkdtemp(pattern.data());
}

// Returns 0 when the file cannot be examined.
ino_t Inode(const std::string& path) {
    struct stat about {};
    return ::stat(path.c_str(), &about) == 0 ? about.st_ino : 0;
}

TEST(FirstStart, FreshDataDirectoriesTakeTheirSampleMediaFromACacheMadeOnce) {
    const std::string root = FreshFolder("media-cache");
    { std::ofstream(root + "/seed.json") << SmallSeed; }
    const std::string cache = root + "/cache";
    // Starts a service on a folder below `root` and returns it, or null when the start failed, so
    // callers assert the result before using it. The check inside is an EXPECT because ASSERT
    // returns without a value and cannot be used in a function that gives one back.
    auto start = [&](const std::string& dir, const std::string& cacheDir) {
        ServiceOptions options;
        options.DataDirectory = root + "/" + dir;
        options.Host = "127.0.0.1";
        options.ApiPort = 0;
        options.Port = 0;
        options.SeedFile = root + "/seed.json";
        options.SampleMediaCacheDirectory = cacheDir;
        auto running = Service::Start(options);
        EXPECT_TRUE(running.Ok()) << running.Error();
        return running.Ok() ? std::move(running).Value() : nullptr;
    };
    // Begins with a slash so that it can be appended directly to a folder path.
    const std::string manifest = std::string("/") + SampleMedia::ManifestName;

    auto first = start("one", cache);
    ASSERT_TRUE(first);
    const std::string firstMedia = Service::MediaPath(root + "/one");
    ASSERT_TRUE(std::filesystem::exists(cache + manifest)) << "the cache was made";
    const auto cacheMade = std::filesystem::last_write_time(cache + manifest);
    // Hard links work only within one file system, which holds here because the cache and the data
    // directories are all below `root`.
    EXPECT_EQ(Inode(firstMedia + "/yoga-01.mp4"), Inode(cache + "/yoga-01.mp4")) << "linked, not made again";
    // The linked clip is served like one made in place.
    HttpsClient client(first->CaCertificateFile());
    HttpCall head;
    // Cutting the base address before "/Workout" leaves scheme, host and port, to which the media
    // path is added.
    head.Url = first->ApiBaseUrl().substr(0, first->ApiBaseUrl().find("/Workout")) + "/video-game/files/yoga-01.mp4";
    head.Headers = {{"Range", "bytes=0-15"}};
    auto clip = client.Send(head);
    ASSERT_EQ(clip.Status, 206) << head.Url;
    EXPECT_EQ(clip.Body.substr(4, 4), "ftyp");

    auto second = start("two", cache);
    ASSERT_TRUE(second);
    const std::string secondMedia = Service::MediaPath(root + "/two");
    EXPECT_EQ(Inode(secondMedia + "/music.mp3"), Inode(cache + "/music.mp3"));
    EXPECT_EQ(std::filesystem::last_write_time(cache + manifest), cacheMade) << "the cache was made once";
    // Ends this service before another start on the same directory; `first` keeps running on its
    // own.
    second.reset();
    // A later start of a directory that has its media keeps it, whatever the cache does meanwhile.
    std::filesystem::remove_all(cache);
    second = start("two", cache);
    ASSERT_TRUE(second);
    // The directory already had its media, so the start had no reason to make the cache again.
    EXPECT_FALSE(std::filesystem::exists(cache + manifest));
    EXPECT_TRUE(std::filesystem::exists(secondMedia + "/yoga-01.mp4"));

    // A cache that cannot be made (a file is in its place): the service makes its own media.
    { std::ofstream(root + "/not-a-folder") << "x"; }
    // A folder cannot be created below a regular file, whatever rights the user running the test
    // has, so making this cache is sure to fail.
    auto third = start("three", root + "/not-a-folder/cache");
    ASSERT_TRUE(third);
    EXPECT_TRUE(std::filesystem::exists(Service::MediaPath(root + "/three") + manifest));
    EXPECT_TRUE(std::filesystem::exists(Service::MediaPath(root + "/three") + "/yoga-01.mp4"));
    // The services are released before their data directories are deleted, so none is still using
    // files below `root`.
    first.reset();
    second.reset();
    third.reset();
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace server::test
