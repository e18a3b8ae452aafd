/*
 * Generates sample clips, pictures and music into temporary directories and checks them with
 * independent readers: GStreamer's discoverer and a decoding pipeline for media, TurboJPEG for
 * pictures, and a small parser for the MP4 box layout. The tests run the generator more than once
 * over the same directory and compare its Generated and Kept lists, and in places the files' inode
 * and modification time, to tell what was remade. They also damage files, change a description and
 * make one generation fail, to see what is left on disk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "server/media/MediaPipeline.h"
#include "server/media/SampleMedia.h"
#include "server/media/SeedCatalogue.h"

namespace {

namespace fs = std::filesystem;
using server::SampleFile;
using server::SampleMedia;

// The defaults describe a file that could not be played; Discover fills in the rest only when the
// discoverer reports success, so check Ok before the numbers.
struct Probe {
    bool Ok = false;
    std::string Error;
    double Seconds = 0;
    int Width = 0;
    int Height = 0;
    int AudioStreams = 0;
    int VideoStreams = 0;
};

// What a player would find in the file: GStreamer's discoverer reads and decodes its start.
Probe Discover(const fs::path& path) {
    Probe p;
    // GStreamer has to be initialised before the first gst call; doing it here lets Discover be
    // called at any point in a test.
    EXPECT_TRUE(server::MediaPipeline::Initialise().Ok());
    GError* error = nullptr;
    // The argument is a timeout: a file that stalls the discoverer fails after 10 seconds and does
    // not hang the test.
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (discoverer == nullptr) {
        p.Error = error ? error->message : "no discoverer";
        if (error) g_error_free(error);
        return p;
    }
    // The discoverer takes a URI, not a path; the conversion also escapes special characters. The
    // string is ours and is freed after the call.
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
    g_free(uri);
    if (info != nullptr && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        p.Ok = true;
        // The duration is in nanoseconds, and GST_SECOND is one second in that unit.
        p.Seconds = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        GList* videos = gst_discoverer_info_get_video_streams(info);
        p.VideoStreams = static_cast<int>(g_list_length(videos));
        // A file with sound only gives an empty, null list, so width and height stay 0 and only
        // the stream count tells the story.
        if (videos != nullptr) {
            auto* video = GST_DISCOVERER_VIDEO_INFO(videos->data);
            p.Width = static_cast<int>(gst_discoverer_video_info_get_width(video));
            p.Height = static_cast<int>(gst_discoverer_video_info_get_height(video));
        }
        // Frees the list together with the references it holds on the stream infos; g_list_free
        // alone would leak those.
        gst_discoverer_stream_info_list_free(videos);
        GList* audios = gst_discoverer_info_get_audio_streams(info);
        p.AudioStreams = static_cast<int>(g_list_length(audios));
        gst_discoverer_stream_info_list_free(audios);
    } else {
        p.Error = error ? error->message : "not playable";
    }
    // Released on both paths, since a failed discovery can return an info object, an error or
    // both.
    if (error) g_error_free(error);
    if (info) g_object_unref(info);
    g_object_unref(discoverer);
    return p;
}

struct JpegSize {
    bool Ok = false;
    int Width = 0;
    int Height = 0;
};

JpegSize ReadJpeg(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A missing file gives an empty vector and so a result with Ok false.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    JpegSize out;
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colorspace = 0;
    if (!bytes.empty() &&
        tjDecompressHeader3(handle, bytes.data(), bytes.size(), &out.Width, &out.Height, &subsampling, &colorspace) ==
            0) {
        // Decode the whole picture, not just the header, to catch a cut-off file.
        std::vector<unsigned char> pixels(static_cast<size_t>(out.Width) * out.Height * 3);
        out.Ok = tjDecompress2(handle, bytes.data(), bytes.size(), pixels.data(), out.Width, 0, out.Height, TJPF_RGB,
                               0) == 0;
    }
    tjDestroy(handle);
    return out;
}

// The process id keeps test programs running at the same time apart, and removal clears what an
// earlier run with the same id left. The directory itself is not created, so the generator has to
// make it.
fs::path FreshDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("stepback-media-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    return dir;
}

// Identifies one writing of a file: replacing it by a rename changes the inode, and rewriting it
// in place changes the modification time.
struct Stamp {
    ino_t Inode = 0;
    int64_t ModifiedNs = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const fs::path& path) {
    struct stat st{};
    // A missing file gives the all-zero stamp, which differs from that of a file that exists.
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The names are the keys, so comparing two of these maps also catches files that were added or
// removed, the manifest included.
std::map<std::string, Stamp> StampsOf(const fs::path& dir) {
    std::map<std::string, Stamp> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = StampOf(e.path());
    return out;
}

// One second at 320 by 180 keeps encoding short, as several tests make these clips more than once.
SampleFile TinyClip(const std::string& name, const std::string& title) {
    SampleFile f;
    f.Type = SampleFile::Kind::Clip;
    f.Name = name;
    f.Width = 320;
    f.Height = 180;
    f.Seconds = 1;
    f.Text = title;
    f.Color = 0xFF3A86FFu;
    return f;
}

// The avatar flag selects the other kind of picture; both kinds get the same size and letter, so
// tests can change the letter alone.
SampleFile TinyPicture(const std::string& name, bool avatar) {
    SampleFile f;
    f.Type = SampleFile::Kind::Picture;
    f.Name = name;
    f.Width = 64;
    f.Height = 64;
    f.Text = "林";
    f.Avatar = avatar;
    return f;
}

// The real generator over the shipped seed, once: every file the service serves is made, plays,
// and has the size the catalogue states; the second start keeps all of them untouched.
TEST(SampleMedia, ShippedSeedMakesPlayableMediaAndKeepsThemOnTheNextStart) {
    auto seed = server::SeedCatalogue::Load(STEPBACK_SEED_FILE);
    ASSERT_TRUE(seed.Ok()) << seed.Error();
    const fs::path dir = FreshDir("seed");

    auto first = SampleMedia::Ensure(dir.string(), seed.Value());
    ASSERT_TRUE(first.Ok()) << first.Error();
    // Plan lists the files without making them, which gives the count that both starts are
    // measured against.
    const auto planned = SampleMedia::Plan(seed.Value());
    EXPECT_EQ(first.Value().Generated.size(), planned.size());
    EXPECT_TRUE(first.Value().Kept.empty());
    std::printf("[ generated %zu sample files in %lld ms ]\n", first.Value().Generated.size(),
                static_cast<long long>(first.Value().Elapsed.count()));

    // These stems and sizes are written out here and do not come from the seed, so a change to the
    // seed that drops or resizes one of them is noticed.
    for (const char* stem : {"5minFatBurn", "5minFullbodtTabata", "5minTebata3", "10minCalorieBurn",
                             "12minKickingCalories", "default-video"}) {
        const Probe clip = Discover(dir / (std::string(stem) + ".mp4"));
        ASSERT_TRUE(clip.Ok) << stem << ": " << clip.Error;
        EXPECT_EQ(clip.Width, 1280) << stem;
        EXPECT_EQ(clip.Height, 720) << stem;
        // The tolerance leaves room for streams that end on a whole frame or audio block and not
        // exactly on the second.
        EXPECT_NEAR(clip.Seconds, 8.0, 0.3) << stem;
        EXPECT_EQ(clip.AudioStreams, 1) << stem;
        const JpegSize cover = ReadJpeg(dir / (std::string(stem) + ".jpeg"));
        EXPECT_TRUE(cover.Ok) << stem;
        EXPECT_EQ(cover.Width, 640) << stem;
    }
    for (const auto& sv : seed.Value().Videos) {
        const Probe clip = Discover(dir / *sv.Video.Url);
        ASSERT_TRUE(clip.Ok) << *sv.Video.Url << ": " << clip.Error;
        EXPECT_EQ(clip.Width, sv.Video.Width) << *sv.Video.Url;
        EXPECT_EQ(clip.Height, sv.Video.Height) << *sv.Video.Url;
        EXPECT_NEAR(clip.Seconds, sv.Video.VideoLengthInSecond, 0.3) << *sv.Video.Url;
        EXPECT_EQ(clip.AudioStreams, 1) << *sv.Video.Url;
        const JpegSize cover = ReadJpeg(dir / *sv.Video.ImageUrl);
        EXPECT_TRUE(cover.Ok) << *sv.Video.ImageUrl;
        // A cover is half as wide as its video: the 1280 wide clips above have covers of 640.
        EXPECT_EQ(cover.Width, sv.Video.Width / 2) << *sv.Video.ImageUrl;
    }
    for (const auto& c : seed.Value().Creators) {
        const JpegSize avatar = ReadJpeg(dir / *c.Info.Image);
        EXPECT_TRUE(avatar.Ok && avatar.Width == 256 && avatar.Height == 256) << *c.Info.Image;
    }
    const Probe music = Discover(dir / *seed.Value().SampleMusic->File);
    ASSERT_TRUE(music.Ok) << music.Error;
    // The music file must hold sound alone, with no picture stream beside it.
    EXPECT_EQ(music.VideoStreams, 0);
    EXPECT_EQ(music.AudioStreams, 1);
    EXPECT_NEAR(music.Seconds, seed.Value().SampleMusic->Seconds, 0.3);

    // Taken after all the reading above and right before the second start, so that any difference
    // comes from that start.
    const auto before = StampsOf(dir);
    auto second = SampleMedia::Ensure(dir.string(), seed.Value());
    ASSERT_TRUE(second.Ok()) << second.Error();
    // Nothing made and everything kept is what the generator reports; the stamps below check it
    // against the disk.
    EXPECT_TRUE(second.Value().Generated.empty());
    EXPECT_EQ(second.Value().Kept.size(), planned.size());
    EXPECT_EQ(StampsOf(dir), before) << "a cached start must not rewrite any file";
    fs::remove_all(dir);
}

// The names of the MP4 file's top-level boxes, in file order.
std::vector<std::string> TopLevelBoxes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> boxes;
    uint64_t offset = 0;
    const uint64_t size = fs::file_size(path);
    // A box starts with a 4-byte big-endian size, which counts the header too, and a 4-byte name.
    // Fewer than 8 bytes left cannot hold another header.
    while (offset + 8 <= size) {
        unsigned char header[16];
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(header), 8)) break;
        uint64_t boxSize = (uint64_t{header[0]} << 24) | (uint64_t{header[1]} << 16) | (uint64_t{header[2]} << 8) | header[3];
        // A size of 1 means that the real size follows the name as a 64-bit number, as large mdat
        // boxes need.
        if (boxSize == 1 && in.read(reinterpret_cast<char*>(header + 8), 8)) {
            boxSize = 0;
            for (int i = 8; i < 16; ++i) boxSize = (boxSize << 8) | header[i];
        }
        // The name is recorded before the size is judged, so a last box with size 0, which means
        // "up to the end of the file", is still listed.
        boxes.emplace_back(reinterpret_cast<char*>(header + 4), 4);
        // A size below 8 would not carry the offset past the header; with 0 the loop would read
        // the same box for ever.
        if (boxSize < 8) break;
        // Skips the contents unread: a 32-byte box at offset 0 puts the next header at 32.
        offset += boxSize;
    }
    return boxes;
}

// The grey pictures of a clip's first `count` frames, decoded as a player would.
std::vector<std::vector<uint8_t>> DecodeFrames(const fs::path& path, int count) {
    // GStreamer must already be initialised when this is called, as it is not done here; the
    // caller below has generated a clip first.
    std::vector<std::vector<uint8_t>> frames;
    GError* error = nullptr;
    // The appsink hands over each frame as soon as it is decoded: sync=false stops it from waiting
    // for the frame's playing time. GRAY8 gives one byte per pixel, which makes frames easy to
    // compare.
    GstElement* pipeline = gst_parse_launch(
        "filesrc name=src ! qtdemux ! h264parse ! avdec_h264 ! videoconvert ! video/x-raw,format=GRAY8 "
        "! appsink name=sink sync=false",
        &error);
    if (pipeline == nullptr) {
        ADD_FAILURE() << (error ? error->message : "no pipeline");
        if (error) g_error_free(error);
        return frames;
    }
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    // The path is set as a property because inside the launch text its spaces or quotes would be
    // parsed as syntax.
    g_object_set(src, "location", path.c_str(), nullptr);
    // The lookup by name returned a reference of its own, which is dropped here; the pipeline
    // keeps the element alive.
    gst_object_unref(src);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    for (int i = 0; i < count; ++i) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND);
        // Null means the end of the stream, an error or 5 seconds without a frame. The caller then
        // gets fewer frames than it asked for and has to check the count.
        if (sample == nullptr) break;
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // The bytes are copied, because the mapped memory may not be used after the unmap.
            frames.emplace_back(map.data, map.data + map.size);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // A pipeline must be back in the NULL state before its last reference goes, or its elements
    // are disposed of while still running.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return frames;
}

TEST(SampleMedia, ClipsMoveAndCarryTheirIndexFirst) {
    const fs::path dir = FreshDir("clip");
    SampleFile clip = TinyClip("move.mp4", "跳");
    clip.Seconds = 2;
    auto made = SampleMedia::EnsureFiles(dir.string(), {clip}, {});
    ASSERT_TRUE(made.Ok()) << made.Error();

    // The index (moov) before the media data, so a player can start and seek over HTTP ranges.
    const auto boxes = TopLevelBoxes(dir / "move.mp4");
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    // Both boxes must be found before their positions are compared; a missing moov would otherwise
    // only show up as a wrong order.
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);

    // Half a second apart the figure goes from closed to open: many pixels change.
    const auto frames = DecodeFrames(dir / "move.mp4", 8);
    // Fatal, because the lines below index frames 0 and 7.
    ASSERT_EQ(frames.size(), 8u);
    ASSERT_EQ(frames[0].size(), frames[7].size());
    size_t changed = 0;
    // The bytes are promoted to int before the subtraction, so the difference can be negative.
    // Differences up to 40 are put down to compression and not counted as movement.
    for (size_t i = 0; i < frames[0].size(); ++i) changed += std::abs(frames[0][i] - frames[7][i]) > 40 ? 1 : 0;
    // At least one pixel in fifty must change: of the 320 * 180 = 57600 pixels in a frame, more
    // than 1152.
    EXPECT_GT(changed, frames[0].size() / 50) << "the figure should move; changed " << changed;
    fs::remove_all(dir);
}

TEST(SampleMedia, RemakesOnlyFilesThatAreMissingDamagedOrChanged) {
    const fs::path dir = FreshDir("remake");
    std::vector<SampleFile> files = {TinyClip("a.mp4", "甲"), TinyClip("b.mp4", "乙"), TinyPicture("c.jpeg", false),
                                     TinyPicture("d.jpeg", true)};
    auto first = SampleMedia::EnsureFiles(dir.string(), files, {});
    ASSERT_TRUE(first.Ok()) << first.Error();
    ASSERT_EQ(first.Value().Generated.size(), 4u);
    EXPECT_TRUE(ReadJpeg(dir / "c.jpeg").Ok);
    EXPECT_TRUE(ReadJpeg(dir / "d.jpeg").Ok);

    // a.mp4 is gone, b.mp4 was cut short, d.jpeg's letter changed; c.jpeg stays as it is.
    fs::remove(dir / "a.mp4");
    // The file keeps its name but loses its second half, so a check for existence alone would
    // wrongly keep it.
    fs::resize_file(dir / "b.mp4", fs::file_size(dir / "b.mp4") / 2);
    // Only the description changes here while d.jpeg on disk is intact, so the generator has to
    // compare what a file was made from, not just the file.
    files[3].Text = "安";
    const Stamp keptStamp = StampOf(dir / "c.jpeg");

    auto second = SampleMedia::EnsureFiles(dir.string(), files, {});
    ASSERT_TRUE(second.Ok()) << second.Error();
    std::vector<std::string> made = second.Value().Generated;
    // Sorted so that the test does not depend on the order in which the files were made.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"a.mp4", "b.mp4", "d.jpeg"}));
    EXPECT_EQ(second.Value().Kept, std::vector<std::string>{"c.jpeg"});
    EXPECT_EQ(StampOf(dir / "c.jpeg"), keptStamp);
    // Being listed as made is not enough: the cut clip has to play again, with its sound.
    const Probe b = Discover(dir / "b.mp4");
    EXPECT_TRUE(b.Ok && b.Width == 320 && b.AudioStreams == 1) << b.Error;

    // An unreadable manifest makes everything again instead of failing.
    std::ofstream(dir / SampleMedia::ManifestName, std::ios::trunc) << "{not json";
    auto third = SampleMedia::EnsureFiles(dir.string(), files, {});
    ASSERT_TRUE(third.Ok()) << third.Error();
    // All four are made again, although the files themselves are intact: without a readable
    // manifest nothing shows what they were made from.
    EXPECT_EQ(third.Value().Generated.size(), 4u);
    fs::remove_all(dir);
}

TEST(SampleMedia, FailedGenerationLeavesNoFileUnderItsName) {
    const fs::path dir = FreshDir("fail");
    // Created by hand here, because the two temporaries have to be in place before the generator
    // first runs.
    fs::create_directories(dir);
    // An old temporary of a killed run is cleared; a recent one may belong to a running start.
    const fs::path stale = dir / ".x.mp4.partial-1-1";
    const fs::path recent = dir / ".y.mp4.partial-1-2";
    std::ofstream(stale) << "half";
    std::ofstream(recent) << "half";
    // Age is the only thing that sets the two temporaries apart: this one is dated two hours back,
    // the other was written just now.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(2));

    SampleFile broken = TinyClip("broken.mp4", "坏");
    broken.Width = 0;  // no caps can be made for this: the pipeline fails mid-way
    // The good picture comes first and the broken clip after it, so the run has one finished file
    // when it fails.
    auto result = SampleMedia::EnsureFiles(dir.string(), {TinyPicture("ok.jpeg", true), broken}, {});
    ASSERT_FALSE(result.Ok());
    // The message has to name the file that failed, so that the cause can be found among many.
    EXPECT_NE(result.Error().find("broken.mp4"), std::string::npos) << result.Error();
    EXPECT_FALSE(fs::exists(dir / "broken.mp4"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(recent));
    // Looks at every entry and not only at the expected names, so a temporary left behind by the
    // broken clip is caught as well.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "ok.jpeg" || name == SampleMedia::ManifestName || e.path() == recent) << name;
    }
    // The picture that was made is kept by the next start.
    auto again = SampleMedia::EnsureFiles(dir.string(), {TinyPicture("ok.jpeg", true)}, {});
    ASSERT_TRUE(again.Ok()) << again.Error();
    // Kept means that the failed run still recorded its finished picture in the manifest; a file
    // that is not recorded there would be made again.
    EXPECT_EQ(again.Value().Kept, std::vector<std::string>{"ok.jpeg"});

    // A media directory that is a file is an error, not a crash.
    auto notDir = SampleMedia::EnsureFiles((dir / "ok.jpeg").string(), {TinyPicture("z.jpeg", true)}, {});
    EXPECT_FALSE(notDir.Ok());
    fs::remove_all(dir);
}

}  // namespace
