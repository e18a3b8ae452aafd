#include "platform/gst/GstDelayReplay.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>

#include "engine/Log.h"
#include "platform/gst/GstClipWriter.h"
#include "platform/gst/GstDelayShared.h"

namespace platform {

namespace {

// How long the replay thread waits for one decoded picture before it builds its decoder afresh.
constexpr GstClockTime PictureTimeout = GST_SECOND;

// With the shared lock held: the index of the newest kept packet captured at or before `time`,
// or 0 (the oldest) when all are newer.
std::size_t IndexAt(const std::deque<delaycoding::StoredPacket>& packets, double time) {
    const auto after = std::upper_bound(packets.begin(), packets.end(), time + 1e-9,
                                        [](double t, const delaycoding::StoredPacket& p) { return t < p.time; });
    return after == packets.begin() ? 0 : static_cast<std::size_t>(after - packets.begin()) - 1;
}

}  // namespace

GstDelayReplay::GstDelayReplay(std::shared_ptr<delaycoding::Shared> shared, const DelayStreamConfig& config)
    : _shared(std::move(shared)), _config(config) {
    // The decoder is built on the replay's thread: starting a pipeline takes milliseconds the
    // main thread's frame does not have.
    _thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "delay-replay");
        if (!Build()) engine::Log::Error("The replay decoder could not be built; replay shows no picture");
        Run();
    });
}

GstDelayReplay::~GstDelayReplay() {
    {
        std::lock_guard guard(_lock);
        _stopping = true;
    }
    _changed.notify_all();
    if (_thread.joinable()) _thread.join();
    if (_pipeline) gst_element_set_state(_pipeline.Get(), GST_STATE_NULL);
}

bool GstDelayReplay::Build() {
    if (_pipeline) gst_element_set_state(_pipeline.Get(), GST_STATE_NULL);
    _source.Reset();
    _sink.Reset();
    _pipeline.Reset();
    const int storedWidth = _config.StoredWidth > 0 ? _config.StoredWidth : _config.Width;
    const int storedHeight = _config.StoredHeight > 0 ? _config.StoredHeight : _config.Height;
    const bool scaled = storedWidth != _config.Width || storedHeight != _config.Height;
    // Slice threads: a picture comes out as soon as its access unit went in, so an ask is
    // answered without waiting for pictures after it.
    const std::string description =
        std::string("appsrc name=src format=time max-bytes=0 caps=video/x-h264,stream-format=byte-stream,alignment=au ! "
                    "avdec_h264 thread-type=slice ! videoconvert ! ") +
        (scaled ? "videoscale ! " : "") + "video/x-raw,format=" + (_config.FullChroma ? "Y444" : "I420") +
        ",width=" + std::to_string(_config.Width) + ",height=" + std::to_string(_config.Height) +
        " ! appsink name=sink sync=false max-buffers=0";
    GError* error = nullptr;
    // Floating from the parser; sunk into our owner.
    _pipeline = GstRef<GstElement>::Sink(gst_parse_launch(description.c_str(), &error));
    if (error) {
        engine::Log::Error(std::string("replay decoder: ") + error->message);
        g_error_free(error);
        _pipeline.Reset();
        return false;
    }
    // References of our own (transfer full).
    _source = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(_pipeline.Get()), "src"));
    _sink = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(_pipeline.Get()), "sink"));
    _lastDecoded.reset();
    return gst_element_set_state(_pipeline.Get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

std::optional<ReplaySpan> GstDelayReplay::Span() const {
    std::lock_guard guard(_shared->lock);
    if (_shared->packets.empty()) return std::nullopt;
    return ReplaySpan{_shared->packets.front().time, _shared->packets.back().time};
}

std::optional<double> GstDelayReplay::PictureTime(double time, int steps) const {
    std::lock_guard guard(_shared->lock);
    const auto& packets = _shared->packets;
    if (packets.empty()) return std::nullopt;
    const auto index = static_cast<long long>(IndexAt(packets, time)) + steps;
    return packets[static_cast<std::size_t>(std::clamp<long long>(index, 0, static_cast<long long>(packets.size()) - 1))].time;
}

void GstDelayReplay::Seek(double time) {
    {
        std::lock_guard guard(_lock);
        _asked = time;
        ++_askCount;
    }
    _changed.notify_all();
}

std::optional<DelayedPicture> GstDelayReplay::TakePicture() {
    std::lock_guard guard(_lock);
    if (!_answerNew || !_answer) return std::nullopt;
    _answerNew = false;
    return _answer;
}

bool GstDelayReplay::WaitForPicture(double timeoutSeconds) {
    std::unique_lock guard(_lock);
    return _changed.wait_for(guard, std::chrono::duration<double>(timeoutSeconds), [&] { return _answerCount >= _askCount; });
}

void GstDelayReplay::Run() {
    std::unique_lock guard(_lock);
    while (true) {
        _changed.wait(guard, [&] { return _stopping || _asked; });
        if (_stopping) return;
        const double time = *_asked;
        _asked.reset();
        const std::uint64_t serving = _askCount;
        guard.unlock();
        std::optional<std::uint64_t> number;
        {
            std::lock_guard shared(_shared->lock);
            if (!_shared->packets.empty()) number = _shared->packets[IndexAt(_shared->packets, time)].number;
        }
        std::optional<DelayedPicture> picture;
        if (number) {
            const auto cached = std::find_if(_cache.begin(), _cache.end(), [&](const auto& entry) { return entry.first == *number; });
            if (cached != _cache.end()) picture = cached->second;
            else picture = Decode(*number);
            if (picture && cached == _cache.end()) {
                _cache.emplace_back(*number, *picture);
                if (_cache.size() > CachedPictures) _cache.pop_front();
            }
        }
        guard.lock();
        if (picture) {
            _answer = std::move(picture);
            _answerNew = true;
        }
        _answerCount = std::max(_answerCount, serving);
        _changed.notify_all();
    }
}

std::optional<DelayedPicture> GstDelayReplay::Decode(std::uint64_t number) {
    if (!_pipeline && !Build()) return std::nullopt;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<GstRef<GstBuffer>> feed;
        GstClockTime targetPts = GST_CLOCK_TIME_NONE;
        double targetTime = 0;
        bool restart = false;
        {
            std::lock_guard guard(_shared->lock);
            const auto* target = _shared->Find(number);
            if (!target) return std::nullopt;
            // The key picture at or before the target; moving forwards within its stretch, the
            // decoder goes on from the picture it had last.
            const auto key = std::upper_bound(_shared->keys.begin(), _shared->keys.end(), number);
            if (key == _shared->keys.begin()) return std::nullopt;
            std::uint64_t start = *(key - 1);
            if (!_shared->Find(start)) return std::nullopt;
            if (_lastDecoded && *_lastDecoded >= start && *_lastDecoded < number) start = *_lastDecoded + 1;
            else restart = _lastDecoded.has_value();
            for (std::uint64_t n = start; n <= number; ++n) feed.push_back(GstRef<GstBuffer>::Ref(_shared->Find(n)->buffer));
            targetPts = GST_BUFFER_PTS(target->buffer);
            targetTime = target->time;
        }
        if (restart) {
            // A jump: the decoder forgets what it had (the events are taken by the element).
            gst_element_send_event(_source.Get(), gst_event_new_flush_start());
            gst_element_send_event(_source.Get(), gst_event_new_flush_stop(TRUE));
        }
        for (auto& buffer : feed) {
            // push_buffer takes the reference.
            if (gst_app_src_push_buffer(GST_APP_SRC(_source.Get()), buffer.Release()) != GST_FLOW_OK) break;
        }
        while (true) {
            // The pulled sample is ours (transfer full).
            auto sample = GstRef<GstSample>::Adopt(gst_app_sink_try_pull_sample(GST_APP_SINK(_sink.Get()), PictureTimeout));
            if (!sample) break;
            GstBuffer* buffer = gst_sample_get_buffer(sample.Get());
            if (!buffer || GST_BUFFER_PTS(buffer) != targetPts) continue;
            _lastDecoded = number;
            auto rgba = delaycoding::ToRgba(*_shared, sample.Get());
            if (!rgba) return std::nullopt;
            return DelayedPicture{targetTime, std::move(rgba)};
        }
        // The decoder kept the picture back or stopped: start again from the key picture with a
        // new one.
        engine::Log::Warning("The replay decoder did not give the picture asked for; it starts again");
        if (!Build()) return std::nullopt;
    }
    return std::nullopt;
}

std::shared_ptr<ClipSave> GstDelayReplay::SaveClip(double from, double to, const std::string& path) {
    std::vector<GstClipWriter::Packet> packets;
    {
        std::lock_guard guard(_shared->lock);
        const auto& kept = _shared->packets;
        if (!kept.empty() && to >= kept.front().time - 1e-9) {
            const std::size_t last = IndexAt(kept, to);
            const std::uint64_t wanted = kept[IndexAt(kept, std::min(from, to))].number;
            // A clip starts at a key picture: the one at or before the start asked for, or the
            // oldest kept.
            const auto key = std::upper_bound(_shared->keys.begin(), _shared->keys.end(), wanted);
            std::uint64_t first = key == _shared->keys.begin() ? kept.front().number : *(key - 1);
            if (!_shared->Find(first)) first = kept.front().number;
            for (std::size_t i = first - kept.front().number; i <= last; ++i)
                packets.push_back({GstRef<GstBuffer>::Ref(kept[i].buffer), kept[i].time});
        }
    }
    const int width = _config.StoredWidth > 0 ? _config.StoredWidth : _config.Width;
    const int height = _config.StoredHeight > 0 ? _config.StoredHeight : _config.Height;
    return std::make_shared<GstClipWriter>(std::move(packets), width, height, _config.RefreshRate, path);
}

}  // namespace platform
