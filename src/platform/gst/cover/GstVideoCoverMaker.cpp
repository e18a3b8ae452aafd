#include "platform/gst/cover/GstVideoCoverMaker.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/gst/GstRef.h"
#include "platform/gst/cover/CoverPngFile.h"

namespace platform {

// Written by the worker until it sets Done (release); read by the main thread after it saw Done
// (acquire). Cancelled goes the other way: the main thread sets it when the job is dropped.
struct GstVideoCoverMaker::JobState {
    std::string VideoPath;
    std::string CoverPath;
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> Done{false};
    engine::Result<VideoCover> Outcome{engine::Failure("the cover is being made")};
};

namespace {

// The picture that is kept: the first four decoded pictures of many clips are black or still
// fading in.
constexpr int KeptPicture = 5;

class Job final : public VideoCoverJob {
public:
    explicit Job(std::shared_ptr<GstVideoCoverMaker::JobState> state) : _state(std::move(state)) {}
    ~Job() override { _state->Cancelled.store(true); }
    bool IsDone() const override { return _state->Done.load(std::memory_order_acquire); }
    const engine::Result<VideoCover>& Outcome() const override { return _state->Outcome; }

private:
    std::shared_ptr<GstVideoCoverMaker::JobState> _state;
};

bool GstReady() {
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
    return ready;
}

// Copies the sample's RGBA picture row by row (the buffer's rows may be padded).
engine::Result<VideoCover> PictureOf(GstSample* sample) {
    GstCaps* caps = gst_sample_get_caps(sample);  // transfer none
    GstBuffer* buffer = gst_sample_get_buffer(sample);  // transfer none
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return engine::Failure(engine::ErrorKind::Invalid, "the decoder gave a picture without a format");
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return engine::Failure(engine::ErrorKind::Invalid, "the decoded picture cannot be read");
    VideoCover cover;
    cover.Width = GST_VIDEO_INFO_WIDTH(&info);
    cover.Height = GST_VIDEO_INFO_HEIGHT(&info);
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const auto* source = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const std::size_t row = std::size_t(cover.Width) * 4;
    cover.Picture = engine::Texture::Create(cover.Width, cover.Height);
    std::uint8_t* target = cover.Picture->MutablePixels().data();
    for (int y = 0; y < cover.Height; ++y) std::memcpy(target + row * std::size_t(y), source + std::size_t(stride) * std::size_t(y), row);
    cover.Picture->Apply();
    gst_video_frame_unmap(&frame);
    return cover;
}

// The error a pipeline posted, if any, without waiting.
std::string PostedError(GstBus* bus) {
    auto message = GstRef<GstMessage>::Adopt(gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR));  // transfer full
    if (!message) return {};
    GError* error = nullptr;
    gst_message_parse_error(message.Get(), &error, nullptr);
    std::string text = error && error->message ? error->message : "decoding failed";
    if (error) g_error_free(error);
    return text;
}

// Decodes `state`'s file on the calling worker thread until its fifth picture (or the last one of
// a shorter clip) and writes the cover.
engine::Result<VideoCover> MakeCover(GstVideoCoverMaker::JobState& state, double timeLimitSeconds) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(state.VideoPath, ec))
        return engine::Failure(engine::ErrorKind::NotFound, "no video file at " + state.VideoPath);
    if (!GstReady()) return engine::Failure(engine::ErrorKind::Unavailable, "GStreamer is not available");
    gchar* uriText = gst_filename_to_uri(state.VideoPath.c_str(), nullptr);
    if (!uriText) return engine::Failure(engine::ErrorKind::Invalid, "\"" + state.VideoPath + "\" is not a file path");
    const std::string uri(uriText);
    g_free(uriText);

    // Floating references, sunk: ours until playbin takes its own.
    auto playbin = GstRef<GstElement>::Sink(gst_element_factory_make("playbin", nullptr));
    auto sink = GstRef<GstElement>::Sink(gst_element_factory_make("appsink", nullptr));
    if (!playbin || !sink) return engine::Failure(engine::ErrorKind::Unavailable, "a GStreamer element is missing (playbin or appsink)");
    // Transfer full: the caps are ours; the appsink keeps a reference of its own.
    auto caps = GstRef<GstCaps>::Adopt(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr));
    // No clock: the pictures come as fast as they decode. No dropping: the fifth is the fifth.
    g_object_set(sink.Get(), "caps", caps.Get(), "sync", FALSE, "max-buffers", 2u, "drop", FALSE, nullptr);
    constexpr guint VideoOnly = 0x1;  // GST_PLAY_FLAG_VIDEO: the sound is neither decoded nor played
    g_object_set(playbin.Get(), "uri", uri.c_str(), "video-sink", sink.Get(), "flags", VideoOnly, nullptr);
    auto bus = GstRef<GstBus>::Adopt(gst_element_get_bus(playbin.Get()));  // transfer full

    struct StopPipeline {
        GstElement* pipeline;
        ~StopPipeline() { gst_element_set_state(pipeline, GST_STATE_NULL); }
    } stop{playbin.Get()};
    if (gst_element_set_state(playbin.Get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        const std::string posted = PostedError(bus.Get());
        return engine::Failure(engine::ErrorKind::Invalid, "the video does not open" + (posted.empty() ? "" : ": " + posted));
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimitSeconds);
    GstRef<GstSample> kept;
    int pictures = 0;
    while (pictures < KeptPicture) {
        if (state.Cancelled.load()) return engine::Failure(engine::ErrorKind::Failed, "cancelled");
        if (std::chrono::steady_clock::now() > deadline)
            return engine::Failure(engine::ErrorKind::Invalid, "the video gave no picture in time");
        // Transfer full: the sample is ours.
        auto sample = GstRef<GstSample>::Adopt(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.Get()), 100 * GST_MSECOND));
        if (sample) {
            kept = std::move(sample);
            ++pictures;
            continue;
        }
        if (const std::string posted = PostedError(bus.Get()); !posted.empty())
            return engine::Failure(engine::ErrorKind::Invalid, "the video does not decode: " + posted);
        if (gst_app_sink_is_eos(GST_APP_SINK(sink.Get()))) break;
    }
    if (!kept) return engine::Failure(engine::ErrorKind::Invalid, "the file has no video pictures");

    auto cover = PictureOf(kept.Get());
    if (!cover) return cover;
    gint64 duration = -1;
    if (gst_element_query_duration(playbin.Get(), GST_FORMAT_TIME, &duration) && duration > 0)
        cover.Value().LengthSeconds = double(duration) / double(GST_SECOND);
    if (state.Cancelled.load()) return engine::Failure(engine::ErrorKind::Failed, "cancelled");
    if (auto written = CoverPngFile::Write(state.CoverPath, cover.Value().Width, cover.Value().Height, cover.Value().Picture->Pixels()); !written)
        return written.Cause();
    // Dropped while the file was being written: nobody will show this cover.
    if (state.Cancelled.load()) {
        std::filesystem::remove(state.CoverPath, ec);
        return engine::Failure(engine::ErrorKind::Failed, "cancelled");
    }
    cover.Value().CoverPath = state.CoverPath;
    return cover;
}

}  // namespace

GstVideoCoverMaker::GstVideoCoverMaker() : GstVideoCoverMaker(Options{}) {}

GstVideoCoverMaker::GstVideoCoverMaker(Options options) : _options(options) {
    const int workers = _options.Workers > 0 ? _options.Workers : 1;
    for (int i = 0; i < workers; ++i) _workers.emplace_back([this] { WorkerLoop(); });
}

GstVideoCoverMaker::~GstVideoCoverMaker() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        for (auto& state : _queue) state->Cancelled.store(true);
    }
    _wake.notify_all();
    for (auto& worker : _workers) worker.join();
}

std::unique_ptr<VideoCoverJob> GstVideoCoverMaker::Make(std::string videoPath, std::string coverPath) {
    auto state = std::make_shared<JobState>();
    state->VideoPath = std::move(videoPath);
    state->CoverPath = std::move(coverPath);
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(state);
    }
    _wake.notify_one();
    return std::make_unique<Job>(state);
}

void GstVideoCoverMaker::WorkerLoop() {
    for (;;) {
        std::shared_ptr<JobState> state;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_queue.empty()) return;
            state = std::move(_queue.front());
            _queue.pop_front();
        }
        // A job dropped while it waited in line is not decoded at all.
        if (state->Cancelled.load() || _stopping)
            state->Outcome = engine::Failure(engine::ErrorKind::Failed, "cancelled");
        else
            state->Outcome = MakeCover(*state, _options.TimeLimitSeconds);
        state->Done.store(true, std::memory_order_release);
    }
}

}  // namespace platform
