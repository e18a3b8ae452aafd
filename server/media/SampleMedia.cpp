/*
 * Makes the service's sample clips, covers, avatars and music with GStreamer, and makes again only
 * what is absent or out of date. Plan turns the seed catalogue into a list of files, and
 * EnsureFiles compares each with the manifest by recipe and size. A pool of threads runs Generate
 * for the rest: it builds a pipeline description by kind, writes to a temporary file and renames
 * that into place. The workers share the manifest map, the report and the failure list under one
 * mutex. The manifest is written after all of them have joined.
 */
#include "server/media/SampleMedia.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "engine/Log.h"
#include "server/media/FigureDrawing.h"
#include "server/media/MediaPipeline.h"
#include "service/JsonCodec.h"

namespace server {
namespace {

// Bumped whenever the pipelines change what they write, so kept files are made again.
constexpr int GeneratorVersion = 2;
// The caps, the frame count and the timestamps all use this rate and must agree, or a clip's
// length would be wrong.
constexpr int FramesPerSecond = 15;
// The sound sources stop after a number of buffers, not a time: 10 seconds are 1000 buffers of 441
// samples.
constexpr int AudioBuffersPerSecond = 100;  // 441 samples at 44.1 kHz
constexpr int AvatarSize = 256;
// A temporary file not written to for longer than this counts as abandoned.
constexpr auto StaleTemporaryAge = std::chrono::minutes(10);

// What is known about one finished file. EnsureFiles keeps the file only if both the recipe and
// the size in bytes still match.
struct ManifestEntry {
    service::Text Name;
    service::Text Recipe;
    int32_t Size = 0;
};

// The record kept beside the media. ReadManifest discards all of it when Version differs from
// GeneratorVersion.
struct Manifest {
    int32_t Version = 0;
    std::vector<ManifestEntry> Files;
};

}  // namespace
}  // namespace server

namespace service {

// A specialisation has to be declared in a namespace that encloses the template, so server is
// closed before this point and opened again after it. It must also come before the JSON calls that
// use it. Fields pairs each key with its member.
template <>
struct RecordTraits<server::ManifestEntry> {
    static constexpr std::string_view Name = "ManifestEntry";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Name", r.Name);
        v("Recipe", r.Recipe);
        v("Size", r.Size);
    }
};

// Files holds ManifestEntry records, so this relies on the specialisation above.
template <>
struct RecordTraits<server::Manifest> {
    static constexpr std::string_view Name = "sample media manifest";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Version", r.Version);
        v("Files", r.Files);
    }
};

}  // namespace service

namespace server {
namespace {

namespace fs = std::filesystem;
using service::Fail;
using service::Result;

// Eight digits with leading zeros, alpha first: 0xFF336699 gives "0xff336699". That is ten
// characters and the end mark, which fit the buffer.
std::string Hex(uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", argb);
    return text;
}

// A darker shade of the clip's colour for the background, so each clip looks its own.
uint32_t Background(uint32_t argb) {
    // Each channel is divided by itself so that none spills into its neighbour, and alpha is
    // forced to opaque. 0xFF336699 has the channels 51, 102 and 153, which become 8, 17 and 25, so
    // the result is 0xFF081119.
    const uint32_t r = ((argb >> 16) & 0xFF) / 6, g = ((argb >> 8) & 0xFF) / 6, b = (argb & 0xFF) / 6;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// The first UTF-8 character of a text (a whole multi-byte sequence), for avatar letters.
std::string FirstCharacter(const std::string& text) {
    // An empty name still gets a visible sign on its avatar.
    if (text.empty()) return "?";
    // The lead byte tells the length of the sequence: 0xE5 starts three bytes, 0xF0 four, and
    // plain ASCII stands alone. The minimum below covers a text cut off inside a character.
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    size_t length = 1;
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    return text.substr(0, std::min(length, text.size()));
}

// What this installation of GStreamer offers. An empty H264 or Aac string means that no such
// encoder was found.
struct Encoders {
    std::string H264;
    std::string Aac;
    bool Overlays = false;
    bool Mp3 = false;
};

// The registry is searched once per process, and the result does not change afterwards, so threads
// may read the reference without a lock.
const Encoders& FindEncoders() {
    static Encoders encoders;
    static std::once_flag once;
    std::call_once(once, [] {
        // If GStreamer cannot start, all fields stay empty or false, and clips and music are
        // refused as having no encoder.
        if (!MediaPipeline::Initialise()) return;
        // x264enc is preferred. The two elements count bitrate in different units: 1000 means
        // kilobits per second here, while openh264enc takes 600000 bits per second. Both place a
        // key frame at least every 30 frames, which is two seconds.
        if (MediaPipeline::HasElement("x264enc"))
            encoders.H264 = "x264enc speed-preset=ultrafast key-int-max=30 bitrate=1000 threads=2";
        else if (MediaPipeline::HasElement("openh264enc"))
            encoders.H264 = "openh264enc bitrate=600000 gop-size=30";
        // The first installed element in this order wins.
        for (const char* aac : {"voaacenc", "avenc_aac", "fdkaacenc"}) {
            if (MediaPipeline::HasElement(aac)) {
                encoders.Aac = aac;
                break;
            }
        }
        // One flag stands for both overlays, because a clip's description uses them together.
        encoders.Overlays = MediaPipeline::HasElement("textoverlay") && MediaPipeline::HasElement("timeoverlay");
        encoders.Mp3 = MediaPipeline::HasElement("lamemp3enc");
        if (!encoders.Overlays)
            engine::Log::Warning("Sample media: textoverlay/timeoverlay are not installed; clips and covers "
                                 "are made without titles and timer");
    });
    return encoders;
}

// The figure comes from FigureDrawing through appsrc, already in I420, the encoder's format.
std::string FigureSource(const SampleFile& file) {
    // ConnectFeed finds the element by the name "figure". With format=time, appsrc expects
    // timestamps on the buffers, which NeedData sets. The width and height must equal those in the
    // FigureFeed, since they fix the size of every buffer.
    std::ostringstream d;
    d << "appsrc name=figure format=time is-live=false caps=\"video/x-raw,format=I420,width=" << file.Width
      << ",height=" << file.Height << ",framerate=" << FramesPerSecond << "/1\"";
    return d.str();
}

// Feeds one clip's frames to its appsrc on demand. Lives on the generating thread's stack until
// the pipeline is torn down; appsrc's streaming thread calls NeedData.
struct FigureFeed {
    int Width = 0;
    int Height = 0;
    int Frames = 0;
    // Index of the next frame. Once the pipeline runs, only NeedData touches it.
    int Next = 0;
    // Shifts the figure's movement, not the timestamps, which start at zero in any case.
    double FirstSeconds = 0;
    uint32_t Color = 0;
    uint32_t BackgroundColor = 0;

    // Called by appsrc on its streaming thread whenever it wants another frame.
    static void NeedData(GstAppSrc* source, guint, gpointer data) {
        auto* feed = static_cast<FigureFeed*>(data);
        // Ending the stream after the last frame is what lets the muxer or file sink finish.
        // Without it Run would wait until its timeout.
        if (feed->Next >= feed->Frames) {
            gst_app_src_end_of_stream(source);
            return;
        }
        const size_t size = FigureDrawing::I420Size(feed->Width, feed->Height);
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
        GstMapInfo map;
        if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            if (buffer) gst_buffer_unref(buffer);
            gst_app_src_end_of_stream(source);
            return;
        }
        // The pose depends on the frame's time alone: frame 30 at 15 frames a second is drawn two
        // seconds after FirstSeconds.
        FigureDrawing::DrawI420(map.data, feed->Width, feed->Height,
                                feed->FirstSeconds + static_cast<double>(feed->Next) / FramesPerSecond, feed->Color,
                                feed->BackgroundColor);
        gst_buffer_unmap(buffer, &map);
        // The time is worked out from the index instead of adding up durations. A frame lasts
        // 66,666,666.67 ns, so rounded sums would drift, whereas frame 15 lands on exactly one
        // second.
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(static_cast<guint64>(feed->Next), GST_SECOND, FramesPerSecond);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, FramesPerSecond);
        ++feed->Next;
        // Ownership: push_buffer takes the buffer.
        gst_app_src_push_buffer(source, buffer);
    }
};

// Lends the feed to the pipeline by address, so the feed must outlive the pipeline's streaming.
// Call it before playback starts, or the first request for data would find no callback.
Result<void> ConnectFeed(GstElement* pipeline, FigureFeed& feed) {
    GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline), "figure");
    if (element == nullptr) return Fail("pipeline has no element named figure");
    // The braces set the callbacks not used here to null.
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = &FigureFeed::NeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(element), &callbacks, &feed, nullptr);
    // gst_bin_get_by_name returned a reference of its own; the pipeline still holds the element.
    gst_object_unref(element);
    return {};
}

// Builds two branches, picture and sound, that meet in the muxer named mux. Both encoders are
// checked first, so a failure names the missing element kind rather than a parse error.
Result<std::string> ClipDescription(const SampleFile& file) {
    const Encoders& enc = FindEncoders();
    if (enc.H264.empty()) return Fail("no H.264 encoder (x264enc or openh264enc) is installed");
    if (enc.Aac.empty()) return Fail("no AAC encoder (voaacenc or avenc_aac) is installed");
    std::ostringstream d;
    d << FigureSource(file);
    // The overlay must be called title, since Generate sets its text by that name under the same
    // Overlays condition.
    if (enc.Overlays)
        d << " ! textoverlay name=title valignment=top halignment=center shaded-background=true"
             " font-desc=\"WenQuanYi Micro Hei Bold 24\""
             " ! timeoverlay valignment=bottom halignment=right font-desc=\"Sans Bold 20\"";
    // videoconvert brings the frames back to I420 whatever the overlays put out. "mux." refers to
    // the element declared at the end of the text. Each queue gives its branch a thread of its
    // own, so the muxer can wait for one branch without blocking the other. faststart puts the
    // index at the front of the MP4, so a player can start before it has the whole file.
    d << " ! videoconvert ! video/x-raw,format=I420 ! " << enc.H264
      << " ! video/x-h264,profile=constrained-baseline ! h264parse ! queue ! mux."
      // A tick on every half second (120 beats a minute) with an accent on each bar's first beat.
      << " audiotestsrc wave=ticks tick-interval=500000000 marker-tick-period=4 marker-tick-volume=1.0"
         " volume=0.5 freq=660 samplesperbuffer=441 num-buffers="
      << file.Seconds * AudioBuffersPerSecond << " ! audio/x-raw,rate=44100,channels=1 ! audioconvert ! "
      << enc.Aac << " ! queue ! mux. mp4mux name=mux faststart=true ! filesink name=sink";
    return d.str();
}

// An avatar is a plain colour with a letter on it; any other picture is a single frame of the
// figure. Either way one buffer passes through, which gives one JPEG.
Result<std::string> PictureDescription(const SampleFile& file) {
    const Encoders& enc = FindEncoders();
    std::ostringstream d;
    if (file.Avatar) {
        d << "videotestsrc pattern=solid-color num-buffers=1 foreground-color=" << Hex(file.Color)
          << " ! video/x-raw,width=" << file.Width << ",height=" << file.Height;
        // The letter takes three eighths of the height but at least 8 pixels: 256 * 3 / 8 gives
        // 96.
        if (enc.Overlays)
            // A fixed size: the overlay's own scaling would shrink the letter on a small picture.
            d << " ! textoverlay name=title valignment=center halignment=center auto-resize=false"
                 " font-desc=\"WenQuanYi Micro Hei Bold " << std::max(8, file.Height * 3 / 8) << "px\"";
    } else {
        // The same source as for clips; Generate sets the feed to one frame.
        d << FigureSource(file);
        if (enc.Overlays)
            d << " ! textoverlay name=title valignment=bottom halignment=center shaded-background=true"
                 " ypad=" << file.Height / 12 << " font-desc=\"WenQuanYi Micro Hei Bold 28\"";
    }
    d << " ! videoconvert ! jpegenc quality=85 ! filesink name=sink";
    return d.str();
}

Result<std::string> MusicDescription(const SampleFile& file) {
    // Without this check the description would fail only when the pipeline is built.
    if (!FindEncoders().Mp3) return Fail("the MP3 encoder lamemp3enc is not installed");
    // Both sound sources get the same number of buffers, so they end together: 30 seconds are 3000
    // buffers each. The mixer ends its output once all its inputs have ended.
    const int buffers = file.Seconds * AudioBuffersPerSecond;
    std::ostringstream d;
    // A beat with accents over a low drone, mixed to stereo.
    d << "audiomixer name=mix ! audio/x-raw,rate=44100,channels=2 ! audioconvert"
         " ! lamemp3enc target=bitrate bitrate=128 cbr=true ! filesink name=sink"
         " audiotestsrc wave=ticks tick-interval=500000000 marker-tick-period=4 freq=880 volume=0.5"
         " samplesperbuffer=441 num-buffers="
      << buffers
      << " ! audioconvert ! mix."
         " audiotestsrc wave=sine freq=110 volume=0.15 samplesperbuffer=441 num-buffers="
      << buffers << " ! audioconvert ! mix.";
    return d.str();
}

// Flushes the finished file to disk so the rename that follows never publishes an empty file.
Result<void> SyncFile(const std::string& path) {
    // A read-only descriptor is enough, because fsync flushes the file's data whoever wrote it.
    // The pipeline has closed its own descriptor by then.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail("cannot reopen " + path);
    const int rc = ::fsync(fd);
    ::close(fd);
    // Checked after the close, so the descriptor is released on failure too.
    if (rc != 0) return Fail("cannot flush " + path);
    return {};
}

// Makes one file completely or leaves the old one as it was. Several threads may run this at once
// for different files; each call has its own feed, pipeline and temporary file.
Result<void> Generate(const SampleFile& file, const std::string& mediaDir, std::chrono::milliseconds timeout) {
    // Starts as a failure, so a kind that no case handles is reported instead of run.
    Result<std::string> description = Fail("unknown kind");
    switch (file.Type) {
        case SampleFile::Kind::Clip: description = ClipDescription(file); break;
        case SampleFile::Kind::Picture: description = PictureDescription(file); break;
        case SampleFile::Kind::Music: description = MusicDescription(file); break;
    }
    if (!description) return Fail(file.Name + ": " + description.Error());

    // The process id separates processes and the counter separates calls within one, so no two
    // share a temporary file. The leading dot and ".partial-" are what RemoveStaleTemporaries
    // looks for. The file lies in the media directory itself, so the rename stays within one file
    // system.
    static std::atomic<unsigned> counter{0};
    const std::string finalPath = (fs::path(mediaDir) / file.Name).string();
    const std::string temporary = (fs::path(mediaDir) / ("." + file.Name + ".partial-" +
                                                          std::to_string(::getpid()) + "-" +
                                                          std::to_string(counter++)))
                                      .string();
    // These two flags must follow the same conditions as the descriptions. Asking for an element
    // that is absent from the pipeline makes the whole run fail.
    const bool withTitle = FindEncoders().Overlays && file.Type != SampleFile::Kind::Music;
    const bool withFigure = file.Type == SampleFile::Kind::Clip || (file.Type == SampleFile::Kind::Picture && !file.Avatar);
    // Safe to keep on the stack, because Run stops the streaming threads before it returns.
    FigureFeed feed;
    feed.Width = file.Width;
    feed.Height = file.Height;
    // A cover shows the figure with its arms up.
    feed.Frames = file.Type == SampleFile::Kind::Clip ? file.Seconds * FramesPerSecond : 1;
    feed.FirstSeconds = file.Type == SampleFile::Kind::Clip ? 0.0 : FigureDrawing::SecondsPerJack / 2;
    feed.Color = file.Color;
    feed.BackgroundColor = Background(file.Color);
    auto run = MediaPipeline::Run(
        description.Value(),
        [&](GstElement* pipeline) -> Result<void> {
            if (withFigure) {
                if (auto r = ConnectFeed(pipeline, feed); !r) return r;
            }
            if (withTitle) {
                if (auto r = MediaPipeline::SetString(pipeline, "title", "text", file.Text); !r) return r;
            }
            // The sink writes to the temporary name, so an interrupted run leaves the finished
            // file untouched.
            return MediaPipeline::SetString(pipeline, "sink", "location", temporary);
        },
        timeout);
    std::error_code ec;
    // The order matters: flush, then check for an empty file, then rename. Only content that has
    // reached the disk gets the final name.
    if (run) run = SyncFile(temporary);
    if (run && fs::file_size(temporary, ec) == 0) run = Fail("the pipeline wrote nothing");
    if (!run) {
        fs::remove(temporary, ec);
        return Fail(file.Name + ": " + run.Error());
    }
    // On Linux the rename replaces an existing file in one step, so a reader sees either the old
    // file or the new one.
    fs::rename(temporary, finalPath, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return Fail(file.Name + ": cannot move into place: " + ec.message());
    }
    return {};
}

// Returns the entries by file name. An absent manifest gives an empty map without a warning, as on
// a first run.
std::map<std::string, ManifestEntry> ReadManifest(const std::string& mediaDir) {
    std::map<std::string, ManifestEntry> out;
    std::ifstream in(fs::path(mediaDir) / SampleMedia::ManifestName, std::ios::binary);
    if (!in) return out;
    std::stringstream text;
    text << in.rdbuf();
    auto manifest = service::json::ParseInto<Manifest>(text.str());
    if (!manifest || manifest.Value().Version != GeneratorVersion) {
        // An unreadable or older manifest only means every file is made again.
        engine::Log::Warning("Sample media: the manifest cannot be used; making every file again");
        return out;
    }
    // Entries without a name are dropped; if a name occurs twice, the later entry counts.
    for (auto& entry : manifest.Value().Files)
        if (entry.Name) out[*entry.Name] = entry;
    return out;
}

// Writes all entries of the map, including those read earlier for files outside the current list.
// Like Generate, it goes through a temporary file.
Result<void> WriteManifest(const std::string& mediaDir, const std::map<std::string, ManifestEntry>& entries) {
    Manifest manifest;
    manifest.Version = GeneratorVersion;
    for (const auto& [name, entry] : entries) manifest.Files.push_back(entry);
    const std::string text = service::json::Write(manifest);
    const fs::path finalPath = fs::path(mediaDir) / SampleMedia::ManifestName;
    const fs::path temporary = fs::path(mediaDir) / (std::string(SampleMedia::ManifestName) + ".partial-" +
                                                     std::to_string(::getpid()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // The stream buffers its output, so a full disk may show only at the flush.
        if (!out.flush()) return Fail("cannot write " + temporary.string());
    }
    // Without this step a crash after the rename could leave the new name on incomplete content.
    if (auto r = SyncFile(temporary.string()); !r) return r;
    std::error_code ec;
    fs::rename(temporary, finalPath, ec);
    if (ec) return Fail("cannot move the manifest into place: " + ec.message());
    return {};
}

// Temporary files of runs that were killed; a fresh one may belong to a run still going.
void RemoveStaleTemporaries(const std::string& mediaDir) {
    // Passing an error code makes an unreadable directory look empty instead of throwing.
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(mediaDir, ec)) {
        const std::string name = entry.path().filename().string();
        // Both marks are required, as in ".a.mp4.partial-4711-3", so finished media and other
        // hidden files are left alone.
        if (name.empty() || name[0] != '.' || name.find(".partial-") == std::string::npos) continue;
        std::error_code timeError;
        // The age runs from the last write, so a file that is still growing stays fresh. If the
        // time cannot be read, the file is kept.
        const auto written = fs::last_write_time(entry.path(), timeError);
        if (!timeError && now - written > StaleTemporaryAge) fs::remove(entry.path(), timeError);
    }
}

// The video must have a Url, which is read without a check. An absent title becomes empty, and an
// absent or unreadable colour becomes opaque grey.
SampleFile ClipOf(const SeedVideo& sv) {
    SampleFile f;
    f.Type = SampleFile::Kind::Clip;
    f.Name = *sv.Video.Url;
    f.Width = sv.Video.Width;
    f.Height = sv.Video.Height;
    f.Seconds = sv.Video.VideoLengthInSecond;
    f.Text = sv.Video.Title.value_or("");
    f.Color = ParseColor(sv.Color.value_or("")).value_or(0xFF808080u);
    return f;
}

// Starts from the clip so that title and colour agree; ImageUrl must be set.
SampleFile CoverOf(const SeedVideo& sv) {
    SampleFile f = ClipOf(sv);
    f.Type = SampleFile::Kind::Picture;
    f.Name = *sv.Video.ImageUrl;
    // Half the clip's size, rounded down to an even number because I420 stores colour at half
    // resolution: 854 gives 427 and then 426.
    f.Width = sv.Video.Width / 2 / 2 * 2;
    f.Height = sv.Video.Height / 2 / 2 * 2;
    // Leaves the clip's length out of the cover's recipe, so a change of length alone does not
    // make the cover again.
    f.Seconds = 0;
    return f;
}

// The Avatar flag selects the plain colour branch in PictureDescription, and keeps the figure feed
// out of it.
SampleFile AvatarOf(const std::string& name, const std::string& letter, const service::Text& color) {
    SampleFile f;
    f.Type = SampleFile::Kind::Picture;
    f.Avatar = true;
    f.Name = name;
    f.Width = AvatarSize;
    f.Height = AvatarSize;
    f.Text = letter;
    f.Color = ParseColor(color.value_or("")).value_or(0xFF808080u);
    return f;
}

}  // namespace

// Describes what decides a file's content, for comparison with the manifest. A clip may read "v2
// clip 720x1280 10s 0xff336699 overlays=1 text=Hello". Any difference causes a new file, so
// installing the overlay elements later also renews the files. A new input to the pipelines
// belongs in this text as well.
std::string SampleMedia::Recipe(const SampleFile& file) {
    std::ostringstream r;
    // Indexed by the value of Kind, so the order must follow the enumeration.
    static const char* kinds[] = {"clip", "picture", "music"};
    r << "v" << GeneratorVersion << " " << kinds[static_cast<int>(file.Type)] << (file.Avatar ? " avatar" : "") << " "
      << file.Width << "x" << file.Height << " " << file.Seconds << "s " << Hex(file.Color)
      << " overlays=" << (FindEncoders().Overlays ? 1 : 0) << " text=" << file.Text;
    return r.str();
}

// Lists each video's clip and cover, then the avatars and the music. It reads names without a
// check, so the catalogue must have them set for every entry used here.
std::vector<SampleFile> SampleMedia::Plan(const SeedCatalogue& seed) {
    std::vector<SampleFile> files;
    auto addVideo = [&](const SeedVideo& sv) {
        files.push_back(ClipOf(sv));
        files.push_back(CoverOf(sv));
    };
    for (const auto& sv : seed.Videos) addVideo(sv);
    for (const auto& sv : seed.StartPageSamples) addVideo(sv);
    if (seed.DefaultVideo) addVideo(*seed.DefaultVideo);
    for (const auto& c : seed.Creators)
        files.push_back(AvatarOf(*c.Info.Image, FirstCharacter(c.Info.Name.value_or("")), c.Color));
    for (const auto& a : seed.SignInAvatars)
        files.push_back(AvatarOf(*a.Image, FirstCharacter(a.Letter.value_or("")), a.Color));
    // Music has no picture, so size and colour keep their defaults; the name enters the recipe
    // through Text.
    if (seed.SampleMusic) {
        SampleFile f;
        f.Type = SampleFile::Kind::Music;
        f.Name = *seed.SampleMusic->File;
        f.Seconds = seed.SampleMusic->Seconds;
        f.Text = seed.SampleMusic->Name.value_or("");
        files.push_back(f);
    }
    // Clips first: they take longest, so the pool's threads finish together.
    std::stable_partition(files.begin(), files.end(),
                          [](const SampleFile& f) { return f.Type == SampleFile::Kind::Clip; });
    return files;
}

Result<SampleMediaReport> SampleMedia::Ensure(const std::string& mediaDir, const SeedCatalogue& seed,
                                              Options options) {
    return EnsureFiles(mediaDir, Plan(seed), options);
}

Result<SampleMediaReport> SampleMedia::EnsureFiles(const std::string& mediaDir, const std::vector<SampleFile>& files,
                                                   Options options) {
    const auto started = std::chrono::steady_clock::now();
    // Done before anything else, so a GStreamer that cannot start is reported once and not for
    // each file.
    if (auto r = MediaPipeline::Initialise(); !r) return Fail("sample media: " + r.Error());
    std::error_code ec;
    fs::create_directories(mediaDir, ec);
    if (ec || !fs::is_directory(mediaDir))
        return Fail("sample media: cannot make the media directory " + mediaDir + ": " + ec.message());
    RemoveStaleTemporaries(mediaDir);

    // From here until the pool has ended, the map holds the old entries plus one update per file
    // made.
    std::map<std::string, ManifestEntry> manifest = ReadManifest(mediaDir);
    SampleMediaReport report;
    std::vector<const SampleFile*> toMake;
    // Runs parallel to files and is filled before the threads start; the workers only read it.
    std::vector<std::string> recipes(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const SampleFile& file = files[i];
        recipes[i] = Recipe(file);
        const auto it = manifest.find(file.Name);
        std::error_code sizeError;
        const auto size = fs::file_size(fs::path(mediaDir) / file.Name, sizeError);
        // A file is kept only if its recipe is unchanged and its size on disk is the recorded one.
        // If the manifest says 48,211 bytes and the file has 20,000, it is made again. The content
        // itself is not compared.
        const bool valid = it != manifest.end() && it->second.Recipe == recipes[i] && !sizeError &&
                           size > 0 && static_cast<int64_t>(size) == it->second.Size;
        if (valid) report.Kept.push_back(file.Name);
        else toMake.push_back(&file);
    }

    unsigned threads = options.Threads;
    // hardware_concurrency may return 0 when the number is unknown; the clamp turns that into 1
    // and stops at 8.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    // No more threads than files; with nothing to make this becomes 0 and no worker runs.
    threads = std::min<unsigned>(threads, static_cast<unsigned>(toMake.size()));

    std::atomic<size_t> next{0};
    std::mutex lock;
    std::vector<std::string> failures;
    auto worker = [&] {
        // Each fetch of the atomic counter hands out a different index, so no file is made twice
        // and faster threads simply take more.
        for (size_t i = next++; i < toMake.size(); i = next++) {
            const SampleFile& file = *toMake[i];
            // The slow part runs outside the lock; otherwise the pool would make one file at a
            // time.
            auto r = Generate(file, mediaDir, options.TimeoutPerFile);
            std::error_code sizeError;
            const auto size = r ? fs::file_size(fs::path(mediaDir) / file.Name, sizeError) : 0;
            // Guards failures, manifest and report, which all workers change.
            std::lock_guard<std::mutex> guard(lock);
            if (!r) {
                // A failure is noted and the worker goes on, so one bad file does not hold up the
                // others.
                failures.push_back(r.Error());
                continue;
            }
            // toMake points into files, so the distance from its start is the file's position
            // there and in recipes. Copying the files into toMake would break this.
            const size_t index = static_cast<size_t>(&file - files.data());
            manifest[file.Name] = ManifestEntry{file.Name, recipes[index], static_cast<int32_t>(size)};
            report.Generated.push_back(file.Name);
        }
    };
    std::vector<std::thread> pool;
    // Counting from 1 leaves one share for the calling thread: with 4 threads, 3 are started and
    // the caller is the fourth.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    if (threads > 0) worker();
    // After the joins the shared data belongs to this thread alone and needs no lock.
    for (auto& t : pool) t.join();

    // The manifest is written even after failures, so the files that were made are kept next time.
    if (!report.Generated.empty()) {
        // A manifest that cannot be written counts as a failure, because the next run would not
        // recognise the new files.
        if (auto r = WriteManifest(mediaDir, manifest); !r) failures.push_back(r.Error());
    }
    report.Elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // A single failure makes the whole call fail, although the files already made stay in place.
    // The message gives the number of failures and the text of the first one recorded.
    if (!failures.empty()) {
        std::string message = "sample media: " + std::to_string(failures.size()) + " file(s) could not be made: ";
        message += failures.front();
        return Fail(message);
    }
    // Nothing is logged when all files were kept.
    if (!report.Generated.empty())
        engine::Log::Info("Sample media: made " + std::to_string(report.Generated.size()) + " file(s), kept " +
                          std::to_string(report.Kept.size()) + ", in " + std::to_string(report.Elapsed.count()) +
                          " ms");
    return report;
}

}  // namespace server
