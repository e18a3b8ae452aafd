#include "platform/gst/player/GstVideoPlayer.h"

#include <gst/app/gstappsink.h>
#include <gio/gio.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/Log.h"
#include "platform/gst/GstRef.h"

namespace platform {

struct GstVideoPlayer::Mailbox {
    std::mutex lock;
    GstRef<GstSample> sample;  // the newest sample the main thread has not taken
    double receivedAt = 0;
    std::uint64_t decoded = 0;
    // The buffer last counted: a preroll buffer is handed to new-sample again when playback
    // starts, and must not count twice.
    const GstBuffer* lastCounted = nullptr;
    GstClockTime lastCountedPts = GST_CLOCK_TIME_NONE;
};

namespace {

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool GstReady() {
    static const bool ready = [] {
        GError* error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (!ok) {
            engine::Log::Error(std::string("Video player: GStreamer did not start: ") + (error ? error->message : "unknown reason"));
            if (error) g_error_free(error);
        }
        return ok;
    }();
    return ready;
}

// Streaming thread: takes the sample the appsink offers into the mailbox.
void Deliver(GstVideoPlayer::Mailbox& mailbox, GstRef<GstSample> sample) {
    GstBuffer* buffer = gst_sample_get_buffer(sample.Get());
    const double now = SteadySeconds();
    GstRef<GstSample> dropped;
    {
        std::lock_guard guard(mailbox.lock);
        const GstClockTime pts = buffer ? GST_BUFFER_PTS(buffer) : GST_CLOCK_TIME_NONE;
        if (buffer != mailbox.lastCounted || pts != mailbox.lastCountedPts) ++mailbox.decoded;
        mailbox.lastCounted = buffer;
        mailbox.lastCountedPts = pts;
        // Ownership: the mailbox takes the sample; an untaken older one is released after the
        // lock, when `dropped` ends.
        dropped = std::exchange(mailbox.sample, std::move(sample));
        mailbox.receivedAt = now;
    }
}

// Called by the appsink's streaming thread for each picture while playing.
GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
    auto sample = GstRef<GstSample>::Adopt(gst_app_sink_pull_sample(sink));  // transfer full: ours
    if (!sample) return GST_FLOW_EOS;
    Deliver(**static_cast<std::shared_ptr<GstVideoPlayer::Mailbox>*>(data), std::move(sample));
    return GST_FLOW_OK;
}

// Called by the appsink's streaming thread for the picture shown while paused (after opening and
// after every seek in pause).
GstFlowReturn OnNewPreroll(GstAppSink* sink, gpointer data) {
    auto sample = GstRef<GstSample>::Adopt(gst_app_sink_pull_preroll(sink));  // transfer full: ours
    if (!sample) return GST_FLOW_EOS;
    Deliver(**static_cast<std::shared_ptr<GstVideoPlayer::Mailbox>*>(data), std::move(sample));
    return GST_FLOW_OK;
}

// Called when the appsink drops its callbacks, on the thread that disposes the pipeline (the main
// thread, in Release): frees the appsink's share of the mailbox.
void OnCallbacksDestroyed(gpointer data) { delete static_cast<std::shared_ptr<GstVideoPlayer::Mailbox>*>(data); }

// playbin's source-setup: runs on the thread that builds the source element. Gives an http
// source the certificate database of the configured authority (souphttpsrc of GStreamer 1.22
// ignores its ssl-ca-file property with libsoup 3, so the database itself is handed over).
void OnSourceSetup(GstElement* /*playbin*/, GstElement* source, gpointer data) {
    auto* database = static_cast<GTlsDatabase*>(data);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "tls-database"))
        g_object_set(source, "tls-database", database, nullptr);
}

// The level element reports this often; the meter reads one report about every frame or two.
constexpr guint64 LevelInterval = 50 * GST_MSECOND;
// A report older than this while playing means the sound stalled (buffering, a device that
// stopped): the level reads as silence rather than standing still.
constexpr double LevelStaleSeconds = 0.5;

// The audio filter: scaletempo (pitch kept at other rates), then level (the loudness the meter
// shows); either alone when the other is missing. Ownership: the caller keeps its references to
// both elements; the bin takes references of its own, and the filter returned is a reference of
// ours that playbin takes another one to.
GstRef<GstElement> MakeAudioFilter(GstElement* tempo, GstElement* level) {
    if (!tempo || !level) return GstRef<GstElement>::Ref(tempo ? tempo : level);
    auto bin = GstRef<GstElement>::Sink(gst_bin_new("audio-filter"));  // floating: sunk, ours
    gst_bin_add_many(GST_BIN(bin.Get()), tempo, level, nullptr);
    if (!gst_element_link(tempo, level)) {
        // Cannot happen with these two elements' formats; the player then plays without a level.
        gst_bin_remove(GST_BIN(bin.Get()), level);
        level = nullptr;
    }
    // Transfer full: the pads are ours; each ghost pad takes its own reference to its target,
    // and the bin sinks the ghost pad's floating reference.
    auto sink = GstRef<GstPad>::Adopt(gst_element_get_static_pad(tempo, "sink"));
    auto src = GstRef<GstPad>::Adopt(gst_element_get_static_pad(level ? level : tempo, "src"));
    gst_element_add_pad(bin.Get(), gst_ghost_pad_new("sink", sink.Get()));
    gst_element_add_pad(bin.Get(), gst_ghost_pad_new("src", src.Get()));
    return bin;
}

// The loudest channel of a level report's list of dB values, as a fraction of full scale.
float LoudestChannel(const GstStructure* report, const char* field) {
    const GValue* list = gst_structure_get_value(report, field);
    // The level element reports GValueArray lists, which GLib marks deprecated.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!list || !G_VALUE_HOLDS(list, g_value_array_get_type())) return 0;
    const auto* channels = static_cast<const GValueArray*>(g_value_get_boxed(list));
    double loudest = -HUGE_VAL;
    for (guint i = 0; channels && i < channels->n_values; ++i) {
        const GValue* value = g_value_array_get_nth(const_cast<GValueArray*>(channels), i);
        if (G_VALUE_HOLDS_DOUBLE(value)) loudest = std::max(loudest, g_value_get_double(value));
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!std::isfinite(loudest)) return 0;
    return static_cast<float>(std::clamp(std::pow(10.0, loudest / 20), 0.0, 1.0));
}

double ToSeconds(gint64 nanoseconds) { return static_cast<double>(nanoseconds) / GST_SECOND; }
gint64 ToNanoseconds(double seconds) { return static_cast<gint64>(std::llround(seconds * GST_SECOND)); }

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

GstVideoPlayer::GstVideoPlayer() : GstVideoPlayer(Options{}) {}

GstVideoPlayer::GstVideoPlayer(Options options)
    : _options(std::move(options)), _texture(std::make_shared<engine::Texture>()), _mailbox(std::make_shared<Mailbox>()) {
    _texture->SetName(_options.Name);
}

GstVideoPlayer::~GstVideoPlayer() {
    Release();
    if (_tlsDatabase) g_object_unref(_tlsDatabase);
}

std::optional<std::string> GstVideoPlayer::ToUri(const std::string& pathOrUrl) {
    if (StartsWith(pathOrUrl, "http://") || StartsWith(pathOrUrl, "https://")) return pathOrUrl;
    if (StartsWith(pathOrUrl, "file://")) return pathOrUrl;
    if (!pathOrUrl.empty() && pathOrUrl.front() == '/') {
        if (!GstReady()) return std::nullopt;
        gchar* uri = gst_filename_to_uri(pathOrUrl.c_str(), nullptr);
        if (!uri) return std::nullopt;
        std::string result(uri);
        g_free(uri);
        return result;
    }
    return std::nullopt;
}

engine::Result<void> GstVideoPlayer::Open(const std::string& pathOrUrl) {
    Release();
    _source = pathOrUrl;
    const auto uri = ToUri(pathOrUrl);
    if (!uri) {
        const std::string reason = "\"" + pathOrUrl + "\" is neither an absolute file path nor an http(s) address";
        engine::Log::Error(_options.Name + ": cannot open " + reason);
        _failed = true;
        return engine::Failure(reason);
    }
    if (!GstReady()) {
        _failed = true;
        return engine::Failure("GStreamer is not available");
    }

    // The new elements are floating: each is ours until the end of this call, when only playbin's
    // references to them are left (or none, on an early return).
    auto playbin = GstRef<GstElement>::Sink(gst_element_factory_make("playbin", nullptr));
    auto videoSink = GstRef<GstElement>::Sink(gst_element_factory_make("appsink", nullptr));
    auto audioSink = GstRef<GstElement>::Sink(_options.Audio == AudioOutput::Desktop
                                                  ? gst_element_factory_make("autoaudiosink", nullptr)
                                                  : gst_element_factory_make("fakesink", nullptr));
    auto tempo = GstRef<GstElement>::Sink(gst_element_factory_make("scaletempo", nullptr));
    auto level = GstRef<GstElement>::Sink(gst_element_factory_make("level", nullptr));
    if (!playbin || !videoSink || !audioSink) {
        _failed = true;
        engine::Log::Error(_options.Name + ": a GStreamer element is missing (playbin, appsink or the audio sink)");
        return engine::Failure("a GStreamer element is missing");
    }
    if (_options.Audio == AudioOutput::Silent) g_object_set(audioSink.Get(), "sync", TRUE, nullptr);

    // Transfer full: the caps are ours; the appsink takes a reference of its own.
    auto caps = GstRef<GstCaps>::Adopt(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr));
    g_object_set(videoSink.Get(), "caps", caps.Get(), "sync", TRUE, "max-buffers", 1u, "drop", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = OnNewSample;
    callbacks.new_preroll = OnNewPreroll;
    // Ownership: the appsink holds one share of the mailbox until OnCallbacksDestroyed.
    gst_app_sink_set_callbacks(GST_APP_SINK(videoSink.Get()), &callbacks, new std::shared_ptr<Mailbox>(_mailbox),
                               OnCallbacksDestroyed);

    // Ownership: playbin takes references of its own to the elements handed to it.
    g_object_set(playbin.Get(), "uri", uri->c_str(), "video-sink", videoSink.Get(), "audio-sink", audioSink.Get(), "mute", _muted ? TRUE : FALSE,
                 nullptr);
    if (!tempo) engine::Log::Warning(_options.Name + ": scaletempo is missing; other speeds change the pitch");
    if (level)
        g_object_set(level.Get(), "interval", LevelInterval, "post-messages", TRUE, nullptr);
    else
        engine::Log::Warning(_options.Name + ": the level element is missing; the sound's loudness reads as silence");
    if (auto filter = MakeAudioFilter(tempo.Get(), level.Get())) g_object_set(playbin.Get(), "audio-filter", filter.Get(), nullptr);
    _levelElement = level.Get();
    if (StartsWith(pathOrUrl, "http://") || StartsWith(pathOrUrl, "https://")) {
        // Progressive download: the stream is kept in a temporary file as it arrives, so seeks
        // within what has arrived read that file. Restarting souphttpsrc's request on every seek
        // crashes GStreamer 1.22.0 with libsoup 3 now and then (in its own thread, closing the
        // old response), and the drag-to-seek of the timeline seeks many times.
        constexpr guint DownloadFlag = 0x80;  // GST_PLAY_FLAG_DOWNLOAD
        guint flags = 0;
        g_object_get(playbin.Get(), "flags", &flags, nullptr);
        g_object_set(playbin.Get(), "flags", flags | DownloadFlag, nullptr);
    }
    if (!_options.CaFile.empty() && StartsWith(pathOrUrl, "https://")) {
        if (!_tlsDatabase) {
            GError* error = nullptr;
            _tlsDatabase = G_OBJECT(g_tls_file_database_new(_options.CaFile.c_str(), &error));
            if (!_tlsDatabase)
                engine::Log::Error(_options.Name + ": the certificate authority \"" + _options.CaFile +
                                   "\" cannot be read: " + (error ? error->message : "unknown reason"));
            if (error) g_error_free(error);
        }
        // Ownership: the database stays with this player, which outlives the pipeline (Release
        // stops the pipeline first); the source takes its own reference when it is set.
        if (_tlsDatabase) g_signal_connect(playbin.Get(), "source-setup", G_CALLBACK(OnSourceSetup), _tlsDatabase);
    }

    // The player owns the playbin and (transfer full) its bus until Release.
    _pipeline = std::move(playbin);
    _bus = GstRef<GstBus>::Adopt(gst_element_get_bus(_pipeline.Get()));
    if (gst_element_set_state(_pipeline.Get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // The reason is on the bus; the next Update logs it.
        engine::Log::Warning(_options.Name + ": \"" + pathOrUrl + "\" did not start to open");
    }
    return {};
}

void GstVideoPlayer::Release() {
    if (_pipeline) {
        gst_element_set_state(_pipeline.Get(), GST_STATE_NULL);
        _pipeline.Reset();
    }
    _bus.Reset();
    _levelElement = nullptr;
    _level = {};
    _levelAt = -1;
    {
        std::lock_guard guard(_mailbox->lock);
        _mailbox->sample.Reset();
        _mailbox->decoded = 0;
        _mailbox->lastCounted = nullptr;
        _mailbox->lastCountedPts = GST_CLOCK_TIME_NONE;
    }
    if (_texture->Width() != 0 || _texture->Height() != 0) _texture->Resize(0, 0);
    _source.clear();
    _prepared = false;
    _wantPlaying = false;
    _atEnd = false;
    _failed = false;
    _seeking = false;
    _pendingSeek.reset();
    _position = 0;
    _duration = -1;
    _seekable = {};
    _reportedFrames = 0;
}

void GstVideoPlayer::Update() {
    if (!_pipeline) return;
    TakeFrame();
    // Only the kinds handled below are kept (pop_filtered drops the rest, such as the many state
    // changes of the elements while opening). Bounded so a flood of messages cannot stall the
    // frame; the rest waits for the next frame.
    constexpr auto wanted = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_EOS |
                                                        GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_DURATION_CHANGED |
                                                        GST_MESSAGE_ELEMENT);
    for (int i = 0; i < 64 && _bus; ++i) {
        auto message = GstRef<GstMessage>::Adopt(gst_bus_pop_filtered(_bus.Get(), wanted));  // transfer full: ours
        if (!message) break;
        HandleMessage(message.Get());
    }
}

void GstVideoPlayer::TakeFrame() {
    GstRef<GstSample> sample;
    double receivedAt = 0;
    std::uint64_t decoded = 0;
    {
        std::lock_guard guard(_mailbox->lock);
        // Ownership: the main thread takes the sample out of the mailbox; it goes at the end.
        sample = std::move(_mailbox->sample);
        receivedAt = _mailbox->receivedAt;
        decoded = _mailbox->decoded;
    }
    if (!sample) return;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample.Get());
    GstCaps* caps = gst_sample_get_caps(sample.Get());
    if (buffer && caps && gst_video_info_from_caps(&info, caps)) {
        GstVideoFrame frame;
        if (gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            const int width = GST_VIDEO_FRAME_WIDTH(&frame);
            const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            const auto* src = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            const std::size_t row = static_cast<std::size_t>(width) * 4;
            if (_texture->Width() != width || _texture->Height() != height) _texture->Resize(width, height);
            auto dst = _texture->MutablePixels();
            if (static_cast<std::size_t>(stride) == row) {
                std::memcpy(dst.data(), src, row * height);
            } else {
                for (int y = 0; y < height; ++y)
                    std::memcpy(dst.data() + row * y, src + static_cast<std::size_t>(stride) * y, row);
            }
            _texture->Apply();
            gst_video_frame_unmap(&frame);
            _timing.ReceivedAt = receivedAt;
            _timing.HandedOverAt = SteadySeconds();
            ++_timing.Handovers;
        }
    }
    sample.Reset();
    if (_frameEvents) {
        while (_reportedFrames < decoded) {
            ++_reportedFrames;
            Raise(VideoPlayerEvent::FrameReady);
            if (!_pipeline || !_frameEvents) return;  // the listener released or switched off
        }
    } else {
        _reportedFrames = decoded;
    }
}

void GstVideoPlayer::HandleMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            std::string reason = error ? error->message : "unknown error";
            if (debug && *debug) reason += std::string(" (") + debug + ")";
            if (error) g_error_free(error);
            g_free(debug);
            Fail(reason);
            return;
        }
        case GST_MESSAGE_WARNING: {
            GError* error = nullptr;
            gst_message_parse_warning(message, &error, nullptr);
            engine::Log::Warning(_options.Name + ": \"" + _source + "\": " + (error ? error->message : "warning"));
            if (error) g_error_free(error);
            return;
        }
        case GST_MESSAGE_ASYNC_DONE:
            if (GST_MESSAGE_SRC(message) != GST_OBJECT(_pipeline.Get())) return;
            _seeking = false;
            if (!_prepared) OnPrepared();
            return;
        case GST_MESSAGE_DURATION_CHANGED:
            if (_prepared) ReadDurationAndRange();
            return;
        case GST_MESSAGE_ELEMENT:
            if (_levelElement && GST_MESSAGE_SRC(message) == GST_OBJECT(_levelElement)) ReadLevel(message);
            return;
        case GST_MESSAGE_EOS:
            _position = _duration >= 0 ? _duration : CurrentTime();
            if (_loop && _wantPlaying) {
                Raise(VideoPlayerEvent::FinishedPlaying);
                // The listener may have paused, released or reopened; loop only if it did not.
                if (_pipeline && _wantPlaying && _loop && _prepared) {
                    const MediaTimeRange range = _seekable;
                    SeekTo(range.Length() > 0 ? range.Start : 0);
                    gst_element_set_state(_pipeline.Get(), GST_STATE_PLAYING);
                } else if (_pipeline) {
                    _atEnd = true;
                    _wantPlaying = false;
                    gst_element_set_state(_pipeline.Get(), GST_STATE_PAUSED);
                }
            } else {
                // Playback stays at the end, paused, so a later seek does not start it again.
                _atEnd = true;
                _wantPlaying = false;
                gst_element_set_state(_pipeline.Get(), GST_STATE_PAUSED);
                Raise(VideoPlayerEvent::FinishedPlaying);
            }
            return;
        default:
            return;
    }
}

void GstVideoPlayer::OnPrepared() {
    // The first picture reached the mailbox before the pipeline reported itself prerolled, but
    // possibly after this frame's hand-over: take it now so the size is known with the event.
    TakeFrame();
    if (!_pipeline) return;  // a frame-ready listener released the player
    _prepared = true;
    ReadDurationAndRange();
    if (_pendingSeek) {
        const double target = *_pendingSeek;
        _pendingSeek.reset();
        SeekTo(target);
    } else if (_rate != 1.0f) {
        SeekTo(0);
    }
    if (_wantPlaying) gst_element_set_state(_pipeline.Get(), GST_STATE_PLAYING);
    Raise(VideoPlayerEvent::ReadyToPlay);
}

void GstVideoPlayer::ReadDurationAndRange() {
    gint64 duration = -1;
    if (gst_element_query_duration(_pipeline.Get(), GST_FORMAT_TIME, &duration) && duration >= 0)
        _duration = ToSeconds(duration);
    else
        _duration = -1;
    _seekable = {};
    auto query = GstRef<GstQuery>::Adopt(gst_query_new_seeking(GST_FORMAT_TIME));  // transfer full: ours
    if (gst_element_query(_pipeline.Get(), query.Get())) {
        gboolean seekable = FALSE;
        gint64 start = -1;
        gint64 end = -1;
        gst_query_parse_seeking(query.Get(), nullptr, &seekable, &start, &end);
        if (seekable && start >= 0) {
            const double endSeconds = end >= 0 ? ToSeconds(end) : _duration;
            if (endSeconds >= 0) _seekable = {ToSeconds(start), endSeconds};
        }
    }
}

void GstVideoPlayer::Fail(const std::string& reason) {
    engine::Log::Error(_options.Name + ": cannot play \"" + _source + "\": " + reason);
    _failed = true;
    _wantPlaying = false;
    _pendingSeek.reset();
    // Stop decoding; the picture and the media information stay as they were.
    if (_pipeline) gst_element_set_state(_pipeline.Get(), GST_STATE_NULL);
    Raise(VideoPlayerEvent::ErrorOccurred);
}

void GstVideoPlayer::ReadLevel(GstMessage* message) {
    const GstStructure* report = gst_message_get_structure(message);
    if (!report || !gst_structure_has_name(report, "level")) return;
    _level = {LoudestChannel(report, "rms"), LoudestChannel(report, "peak")};
    _levelAt = SteadySeconds();
}

AudioLevel GstVideoPlayer::Level() const {
    // Reports that were on the bus when playback paused or ended do not count; muted sound is
    // heard as silence.
    if (!IsPlaying() || _muted || _levelAt < 0 || SteadySeconds() - _levelAt > LevelStaleSeconds) return {};
    return _level;
}

void GstVideoPlayer::Raise(VideoPlayerEvent event) {
    if (!_listener) return;
    // A copy, so a listener that replaces itself keeps running to its end.
    const Listener listener = _listener;
    listener(event);
}

bool GstVideoPlayer::SeekTo(double seconds) {
    if (!_pipeline) return false;
    double target = std::max(0.0, seconds);
    if (_duration > 0) target = std::min(target, _duration);
    const bool ok = gst_element_seek(_pipeline.Get(), _rate, GST_FORMAT_TIME,
                                     static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                                     ToNanoseconds(target), GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    if (ok) {
        _position = target;
        _seeking = true;
        _atEnd = false;
    } else {
        engine::Log::Warning(_options.Name + ": the seek to " + std::to_string(target) + " s was refused");
    }
    return ok;
}

void GstVideoPlayer::Play() {
    if (!_pipeline || _failed) return;
    _wantPlaying = true;
    if (!_prepared) return;  // OnPrepared starts playback
    if (_atEnd) SeekTo(_seekable.Length() > 0 ? _seekable.Start : 0);
    gst_element_set_state(_pipeline.Get(), GST_STATE_PLAYING);
}

void GstVideoPlayer::Pause() {
    if (!_pipeline || _failed) return;
    if (_prepared && !_atEnd && !_seeking) _position = CurrentTime();
    _wantPlaying = false;
    gst_element_set_state(_pipeline.Get(), GST_STATE_PAUSED);
}

void GstVideoPlayer::Stop() {
    if (!_pipeline || _failed) return;
    _wantPlaying = false;
    gst_element_set_state(_pipeline.Get(), GST_STATE_PAUSED);
    if (_prepared)
        SeekTo(0);
    else
        _pendingSeek = 0.0;
}

bool GstVideoPlayer::IsPlaying() const { return _pipeline && _prepared && _wantPlaying && !_atEnd && !_failed; }

double GstVideoPlayer::CurrentTime() const {
    if (!_pipeline || !_prepared) return _pendingSeek.value_or(0);
    if (_seeking || _atEnd || _failed) return _position;
    gint64 position = -1;
    if (gst_element_query_position(_pipeline.Get(), GST_FORMAT_TIME, &position) && position >= 0) {
        const double seconds = ToSeconds(position);
        return _duration > 0 ? std::min(seconds, _duration) : seconds;
    }
    return _position;
}

void GstVideoPlayer::Seek(double seconds) {
    if (!_pipeline || _failed || !std::isfinite(seconds)) return;
    if (!_prepared) {
        _pendingSeek = std::max(0.0, seconds);
        return;
    }
    SeekTo(seconds);
}

void GstVideoPlayer::SetPlaybackRate(float rate) {
    if (!(rate > 0) || !std::isfinite(rate)) {
        engine::Log::Warning(_options.Name + ": playback rate " + std::to_string(rate) + " refused");
        return;
    }
    if (rate == _rate) return;
    _rate = rate;
    // A seek with the new rate from where playback is now. Before ready OnPrepared applies it, and
    // at the end the seek of the next Play does.
    if (_pipeline && _prepared && !_failed && !_atEnd) SeekTo(CurrentTime());
}

void GstVideoPlayer::SetMuted(bool muted) {
    _muted = muted;
    if (_pipeline) g_object_set(_pipeline.Get(), "mute", muted ? TRUE : FALSE, nullptr);
}

std::uint64_t GstVideoPlayer::DecodedFrameCount() const {
    std::lock_guard guard(_mailbox->lock);
    return _mailbox->decoded;
}

}  // namespace platform
