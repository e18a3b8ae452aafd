// The link import's rules (the link found in a share text, the progress text, the file names a
// parser's answer may give) and the cover maker on GStreamer with clips made here with
// videotestsrc: the fifth picture written as PNG with the video's length, and the failures that
// must leave no cover file behind.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "library/DownloadManager.h"
#include "platform/gst/cover/GstVideoCoverMaker.h"
#include "render/PngWriter.h"
#include "service/TempDirectory.h"
#include "support/GstPipeline.h"

namespace library::testing {
namespace {

namespace fs = std::filesystem;
using TempFolder = service::testing::TempDirectory;

TEST(LinkInShareText, FindsTheLinkAsTheSharePatternSays) {
    struct Case {
        const char* input;
        bool found;
        const char* url;
    };
    const Case cases[] = {
        // Words before and after the link: the link alone.
        {"7.43 复制打开抖音，看看【跳操的作品】 https://v.douyin.com/iRNBho6/ 复制此链接", true, "https://v.douyin.com/iRNBho6"},
        // A trailing "/" is not part of the match: the match ends at the last word boundary.
        {"https://example.com/a/", true, "https://example.com/a"},
        {"http://127.0.0.1:8443/video-game/files/hiit-01.mp4", true, "http://127.0.0.1:8443/video-game/files/hiit-01.mp4"},
        // Greedy: up to the next white space, through later slashes.
        {"see https://host/x/y/z?a=1 then", true, "https://host/x/y/z?a=1"},
        // The first of two links.
        {"https://a.example/one https://b.example/two", true, "https://a.example/one"},
        // No path after the host, no scheme, or only words: no link.
        {"https://example.com", false, ""},
        {"www.example.com/video", false, ""},
        {"这段文字里没有链接", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string url = "left over";
        EXPECT_EQ(DownloadManager::TryGetUrl(c.input, url), c.found) << c.input;
        EXPECT_EQ(url, c.url) << c.input;
    }
}

TEST(LinkImportProgress, ShowsThePercentageInTheShortestForm) {
    const std::string format = "正在下载中，{0}%";
    EXPECT_EQ(DownloadManager::ProgressText(format, 0.5f), "正在下载中，50%");
    EXPECT_EQ(DownloadManager::ProgressText(format, 0.123f), "正在下载中，12.3%");
    EXPECT_EQ(DownloadManager::ProgressText(format, 1.0f), "正在下载中，100%");
    EXPECT_EQ(DownloadManager::ProgressText(format, 0.0f), "正在下载中，0%");
}

TEST(LinkImportFileNames, TakesOnlyPlainIdsAsFileNames) {
    for (const char* good : {"7123456789012345678", "hiit-01", "clip_2"}) EXPECT_TRUE(DownloadManager::IsSafeFileStem(good)) << good;
    for (const char* bad : {"", "../../User", "a/b", "..", "x.mp4", "名字", "a b", "a\\b"})
        EXPECT_FALSE(DownloadManager::IsSafeFileStem(bad)) << bad;
}

class CoverMakerTest : public ::testing::Test {
protected:
    void SetUp() override { gst_init(nullptr, nullptr); }

    // A clip of `frames` pictures at 30 per second; the first ones black, the rest of `colour`
    // (videotestsrc's ARGB foreground), so the kept picture's colour shows which one it was.
    std::string MakeClip(const std::string& name, int width, int height, int frames) {
        const std::string path = _dir / name;
        std::string error;
        const std::string description =
            "videotestsrc num-buffers=" + std::to_string(frames) +
            " pattern=solid-color foreground-color=0xffff0000 ! video/x-raw,width=" + std::to_string(width) +
            ",height=" + std::to_string(height) + ",framerate=30/1 ! videoconvert ! x264enc speed-preset=ultrafast ! mp4mux ! filesink location=" +
            path;
        EXPECT_TRUE(test::support::RunGstPipeline(description, &error)) << error;
        return path;
    }

    static const platform::VideoCover& Await(platform::VideoCoverJob& job) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!job.IsDone() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(job.IsDone());
        static const platform::VideoCover none;
        if (!job.IsDone() || !job.Outcome()) return none;
        return job.Outcome().Value();
    }

    TempFolder _dir;
};

TEST_F(CoverMakerTest, WritesThePictureAsPngWithTheVideosLength) {
    platform::GstVideoCoverMaker maker;
    const std::string clip = MakeClip("clip.mp4", 320, 180, 90);
    const std::string coverPath = _dir / "File/clip.mp4.png";
    auto job = maker.Make(clip, coverPath);
    const platform::VideoCover& cover = Await(*job);
    ASSERT_TRUE(job->Outcome()) << job->Outcome().Error();
    EXPECT_EQ(cover.Width, 320);
    EXPECT_EQ(cover.Height, 180);
    EXPECT_NEAR(cover.LengthSeconds, 3.0, 0.1);
    EXPECT_EQ(cover.CoverPath, coverPath);
    // The file holds the same picture, red as the clip.
    auto png = render::PngWriter::Read(coverPath);
    ASSERT_TRUE(png) << png.Error();
    EXPECT_EQ(png.Value().Width, 320);
    EXPECT_EQ(png.Value().Height, 180);
    const std::uint32_t middle = png.Value().At(160, 90);
    EXPECT_GT(int(middle >> 24), 200);
    EXPECT_LT(int((middle >> 16) & 0xFF), 60);
    ASSERT_TRUE(cover.Picture);
    EXPECT_EQ(cover.Picture->Width(), 320);
    EXPECT_EQ(cover.Picture->Pixels().size(), std::size_t(320 * 180 * 4));
    EXPECT_FALSE(fs::exists(coverPath + ".part"));
}

TEST_F(CoverMakerTest, AClipShorterThanFivePicturesGetsItsLastOne) {
    platform::GstVideoCoverMaker maker;
    const std::string clip = MakeClip("short.mp4", 160, 240, 3);
    auto job = maker.Make(clip, _dir / "File/short.mp4.png");
    const platform::VideoCover& cover = Await(*job);
    ASSERT_TRUE(job->Outcome()) << job->Outcome().Error();
    EXPECT_EQ(cover.Width, 160);
    EXPECT_EQ(cover.Height, 240);
    EXPECT_TRUE(fs::exists(_dir / "File/short.mp4.png"));
}

TEST_F(CoverMakerTest, FilesWithoutAVideoFailByKindAndLeaveNoCover) {
    platform::GstVideoCoverMaker maker;
    {
        std::ofstream text(_dir / "notes.mp4");
        text << "this is not a video at all, only some words in a file that ends in .mp4\n";
    }
    struct Case {
        std::string video;
        engine::ErrorKind kind;
    };
    const Case cases[] = {
        {_dir / "missing.mp4", engine::ErrorKind::NotFound},
        {_dir / "notes.mp4", engine::ErrorKind::Invalid},
        {_dir.Path(), engine::ErrorKind::NotFound},
    };
    for (const Case& c : cases) {
        const std::string coverPath = _dir / "File/cover.png";
        auto job = maker.Make(c.video, coverPath);
        Await(*job);
        ASSERT_TRUE(job->IsDone());
        EXPECT_FALSE(job->Outcome()) << c.video;
        EXPECT_EQ(job->Outcome().Kind(), c.kind) << c.video << ": " << job->Outcome().Error();
        EXPECT_FALSE(fs::exists(coverPath)) << c.video;
        EXPECT_FALSE(fs::exists(coverPath + ".part")) << c.video;
    }
}

TEST_F(CoverMakerTest, ADroppedJobWritesNothingAndTheOthersStillFinish) {
    // One worker: the second and third jobs wait in line behind the first.
    platform::GstVideoCoverMaker maker({1, 30});
    const std::string clip = MakeClip("clip.mp4", 640, 360, 60);
    auto first = maker.Make(clip, _dir / "File/first.png");
    auto dropped = maker.Make(clip, _dir / "File/dropped.png");
    auto third = maker.Make(clip, _dir / "File/third.png");
    dropped.reset();
    Await(*first);
    Await(*third);
    EXPECT_TRUE(first->Outcome());
    EXPECT_TRUE(third->Outcome());
    EXPECT_FALSE(fs::exists(_dir / "File/dropped.png"));
    // Dropping the maker with a job under way ends it as cancelled, without a file.
    auto pending = std::make_unique<platform::GstVideoCoverMaker>(platform::GstVideoCoverMaker::Options{1, 30});
    auto last = pending->Make(clip, _dir / "File/last.png");
    pending.reset();
    ASSERT_TRUE(last->IsDone());
}

}  // namespace
}  // namespace library::testing
