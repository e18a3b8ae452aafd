#include "platform/gst/GstDelayCodec.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "platform/camera/DelayReplay.h"
#include "platform/gst/GstDelayReplay.h"
#include "platform/gst/GstDelayShared.h"
#include "platform/gst/GstRef.h"
#include "platform/gst/YuvConversion.h"

namespace platform {

namespace delaycoding {

void Shared::Trim() {
    while (!packets.empty() && packets.front().number < nextFeed) {
        if (keepSeconds <= 0) {
            storedBytes -= packets.front().size;
            gst_buffer_unref(packets.front().buffer);
            if (!keys.empty() && keys.front() == packets.front().number) keys.pop_front();
            packets.pop_front();
            continue;
        }
        // The oldest stretch goes once the key picture after it is itself old enough to be the
        // oldest kept, and the decoder has had all of the stretch.
        if (keys.size() < 2 || keys[1] > nextFeed) return;
        const StoredPacket* nextKey = Find(keys[1]);
        if (!nextKey || nextKey->time > packets.back().time - keepSeconds) return;
        while (!packets.empty() && packets.front().number < keys[1]) {
            storedBytes -= packets.front().size;
            gst_buffer_unref(packets.front().buffer);
            packets.pop_front();
        }
        keys.pop_front();
    }
}

}  // namespace delaycoding

using delaycoding::PicturePool;
using delaycoding::PictureToConvert;
using delaycoding::Shared;
using delaycoding::StoredPacket;
using delaycoding::ToRgba;

namespace {

bool EnsureGst() {
    static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
    return ready;
}

// Exponential smoothing over about a second of pictures at 30 fps.
constexpr double LoadSmoothing = 1.0 / 30;

double ToSeconds(GstClockTime pts) { return static_cast<double>(pts) / GST_SECOND; }

// Encoder appsink, streaming thread: stores the access unit.
GstFlowReturn OnEncoded(GstAppSink* sink, gpointer data) {
    auto* shared = static_cast<Shared*>(data);
    // The pulled sample is ours (transfer full); its buffer is lent by it.
    const auto sample = GstRef<GstSample>::Adopt(gst_app_sink_pull_sample(sink));
    if (!sample) return GST_FLOW_EOS;
    if (GstBuffer* buffer = gst_sample_get_buffer(sample.Get())) {
        const std::size_t size = gst_buffer_get_size(buffer);
        // The packet list owns a reference from here on.
        gst_buffer_ref(buffer);
        std::lock_guard guard(shared->lock);
        if (!shared->hasPtsShift && GST_BUFFER_PTS_IS_VALID(buffer)) {
            shared->ptsShift = GST_BUFFER_PTS(buffer);
            shared->hasPtsShift = true;
        }
        const bool key = !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
        double time = shared->packets.empty() ? shared->timeBase : shared->packets.back().time;
        if (GST_BUFFER_PTS_IS_VALID(buffer)) {
            const GstClockTime pts = GST_BUFFER_PTS(buffer);
            const double offset = ToSeconds(pts >= shared->ptsShift ? pts - shared->ptsShift : 0);
            time = shared->timeBase + offset;
            if (key) {
                if (shared->lastKey >= 0) shared->longestKeyInterval = std::max(shared->longestKeyInterval, offset - shared->lastKey);
                shared->lastKey = offset;
            }
            // Without B pictures the access units come out in the order the pictures went in.
            const auto now = std::chrono::steady_clock::now();
            while (!shared->inEncoder.empty() && shared->inEncoder.front().first <= pts - shared->ptsShift) {
                const double seconds = std::chrono::duration<double>(now - shared->inEncoder.front().second).count();
                shared->encodeSeconds += (seconds - shared->encodeSeconds) * LoadSmoothing;
                shared->inEncoder.pop_front();
            }
        }
        if (key) shared->keys.push_back(shared->nextNumber);
        shared->packets.push_back({buffer, size, time, key, shared->nextNumber++});
        shared->storedBytes += size;
        shared->Trim();
        ++shared->encoded;
        shared->encodedBytes += size;
        shared->changed.notify_all();
    }
    return GST_FLOW_OK;
}

// Decoder appsink, streaming thread: converts the decoded picture to RGBA into the ready list.
// The conversion runs here, outside the lock, so that the main thread never waits for it.
GstFlowReturn OnDecoded(GstAppSink* sink, gpointer data) {
    auto* shared = static_cast<Shared*>(data);
    // The pulled sample is ours (transfer full).
    const auto sample = GstRef<GstSample>::Adopt(gst_app_sink_pull_sample(sink));
    if (!sample) return GST_FLOW_EOS;
    auto pixels = ToRgba(*shared, sample.Get());
    std::lock_guard guard(shared->lock);
    // A picture that cannot be converted still leaves the decoder, so that the feeder goes on.
    if (shared->inDecoder > 0) --shared->inDecoder;
    if (pixels) {
        const GstClockTime pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample.Get()));
        const double time = shared->timeBase + (pts >= shared->ptsShift ? ToSeconds(pts - shared->ptsShift) : -ToSeconds(shared->ptsShift - pts));
        shared->decoded.push_back({time, std::move(pixels)});
        shared->newestDecoded = std::max(shared->newestDecoded, time);
    }
    shared->changed.notify_all();
    return GST_FLOW_OK;
}

// Raw caps of one format and size, after a scaler when the size changes on the way.
// The stored pictures are full-range BT.601 with no transfer function of their own, so the
// conversion from and back to RGB is a plain matrix: with video's limited range and the BT.709
// transfer the two conversions alone cost more than the coding (36 dB at best).
std::string RawCaps(const char* format, int width, int height, bool scale, const char* extra = "") {
    return std::string(scale ? "videoscale ! " : "") + "video/x-raw,format=" + format + ",width=" + std::to_string(width) +
           ",height=" + std::to_string(height) + extra;
}

// x264 settings every stream starts from (a stream's own come after them and win). The pictures
// are shown as RGB, where an error in a colour difference weighs 1.4 to 1.8 times one in luma,
// so the colour planes (a quarter of the samples each at 4:2:0) get a finer quantizer than luma:
// at 1920x1080 and 113 Mbit/s that gained 0.1 dB on the skimage photographs and 0.4 dB on the
// detailed ones (bench/delay_buffer), for no CPU time.
constexpr const char* BaseEncoderOptions = "chroma-qp-offset=-3";

// The pipeline comes back floating from the parser; it is sunk into the owner returned.
GstRef<GstElement> Launch(const std::string& description, std::string& error) {
    GError* gerror = nullptr;
    auto pipeline = GstRef<GstElement>::Sink(gst_parse_launch(description.c_str(), &gerror));
    if (gerror) {
        error = gerror->message;
        g_error_free(gerror);
        return nullptr;
    }
    return pipeline;
}

// The presets a stream steps down through when the encoder comes close to falling behind, slowest
// first.
const std::vector<std::string>& PresetLadder() {
    static const std::vector<std::string> ladder{"slower", "slow", "medium", "fast", "faster", "veryfast", "superfast", "ultrafast"};
    return ladder;
}

// The faster of two presets; a name not on the ladder gives way to one on it.
std::string FasterOf(const std::string& a, const std::string& b) {
    const auto& ladder = PresetLadder();
    const auto atA = std::find(ladder.begin(), ladder.end(), a);
    const auto atB = std::find(ladder.begin(), ladder.end(), b);
    if (atA == ladder.end()) return b;
    if (atB == ladder.end()) return a;
    return atA > atB ? a : b;
}

// The next faster preset, or the same one at the fastest (or for a name not on the ladder).
std::string FasterPreset(const std::string& preset) {
    const auto& ladder = PresetLadder();
    const auto at = std::find(ladder.begin(), ladder.end(), preset);
    if (at == ladder.end() || at + 1 == ladder.end()) return preset;
    return *(at + 1);
}

}  // namespace

// The decoded YUV picture in `sample` converted to RGBA in an array from the pool; null when the
// sample is not a picture of the stream's size and format.
std::shared_ptr<const std::vector<std::uint8_t>> delaycoding::ToRgba(Shared& shared, GstSample* sample) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps)) return nullptr;
    const GstVideoFormat expected = shared.fullChroma ? GST_VIDEO_FORMAT_Y444 : GST_VIDEO_FORMAT_I420;
    if (GST_VIDEO_INFO_FORMAT(&info) != expected || GST_VIDEO_INFO_WIDTH(&info) != shared.width ||
        GST_VIDEO_INFO_HEIGHT(&info) != shared.height)
        return nullptr;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return nullptr;
    auto pixels = PicturePool::Take(shared.pool, static_cast<std::size_t>(shared.width) * shared.height * 4);
    const ConstYuvPlanes planes{static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                                static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1)),
                                static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2)),
                                GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1),
                                GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2)};
    if (shared.fullChroma) YuvConversion::Y444ToRgba(planes, shared.width, shared.height, pixels->data());
    else YuvConversion::I420ToRgba(planes, shared.width, shared.height, pixels->data());
    gst_video_frame_unmap(&frame);
    return pixels;
}

// What the codec learns from its streams about the machine: the preset the next stream opens
// with. Shared with the streams, which step it down from the main thread.
struct GstDelayCodec::Load {
    std::mutex lock;
    std::string preset;
    bool adaptive = true;
};

namespace {

class GstDelayStream final : public DelayStream {
public:
    GstDelayStream(const DelayStreamConfig& config, std::shared_ptr<GstDelayCodec::Load> load)
        : _config(config), _load(std::move(load)), _bitrateKbps(std::max(50, config.BitrateKbps)) {
        std::string preset;
        {
            // The preset the stream asks for (else the codec's); stepping down, a faster one
            // once the machine showed that it needs one.
            std::lock_guard guard(_load->lock);
            if (config.Preset.empty()) preset = _load->preset;
            else preset = _load->adaptive ? FasterOf(config.Preset, _load->preset) : config.Preset;
        }
        _shared = std::make_shared<Shared>();
        _shared->width = config.Width;
        _shared->height = config.Height;
        _shared->fullChroma = config.FullChroma;
        _shared->keepSeconds = std::max(0.0, config.KeepSeconds);
        const int storedWidth = config.StoredWidth > 0 ? config.StoredWidth : config.Width;
        const int storedHeight = config.StoredHeight > 0 ? config.StoredHeight : config.Height;
        const bool scaled = storedWidth != config.Width || storedHeight != config.Height;
        const int refreshRate = config.RefreshRate > 0 ? config.RefreshRate : 30;
        _preset = preset;
        const std::string rate = std::to_string(refreshRate);
        // Rounded down, so that key pictures are never further apart than asked.
        const int keyInterval = std::max(1, static_cast<int>(std::floor(std::max(0.0, config.KeyPictureSeconds) * refreshRate + 1e-9)));
        // The sources are named apart because GStreamer names each streaming thread after its
        // source pad, and the coder's own threads inherit that name: a profile (or the delay
        // buffer benchmark) can tell encoder from decoder time by it. The pictures reach the
        // encoder already converted to YUV by the stream's converter thread, and leave the
        // decoder as YUV for the decoder's thread to convert (platform/gst/YuvConversion.h); the
        // converter that stays in the decoder passes the pictures through untouched unless the
        // decoder gives another layout.
        const char* format = config.FullChroma ? "Y444" : "I420";
        const std::string size = ",width=" + std::to_string(config.Width) + ",height=" + std::to_string(config.Height);
        const std::string encoder =
            "appsrc name=encsrc is-live=true format=time max-bytes=0 max-buffers=0 block=false caps=video/x-raw,format=" +
            std::string(format) + size + ",framerate=" + rate + "/1,colorimetry=1:4:0:0 ! " +
            (scaled ? RawCaps(format, storedWidth, storedHeight, true, ",colorimetry=1:4:0:0") + " ! " : std::string()) +
            "x264enc name=enc tune=zerolatency psy-tune=psnr speed-preset=" + preset +
            (config.Quality > 0 ? " pass=qual quantizer=" + std::to_string(config.Quality) : std::string(" pass=cbr")) +
            " bitrate=" + std::to_string(_bitrateKbps) + " vbv-buf-capacity=1000 key-int-max=" + std::to_string(keyInterval) +
            " option-string=\"" + BaseEncoderOptions + (config.EncoderOptions.empty() ? std::string() : ":" + config.EncoderOptions) + "\"" +
            " ! video/x-h264,stream-format=byte-stream,alignment=au ! appsink name=sink sync=false";
        const std::string decoder =
            "appsrc name=decsrc format=time max-bytes=0 caps=video/x-h264,stream-format=byte-stream,alignment=au ! "
            "avdec_h264 thread-type=slice ! videoconvert ! " + RawCaps(format, config.Width, config.Height, scaled) +
            " ! appsink name=sink sync=false";
        gst_video_info_set_format(&_pictureInfo, config.FullChroma ? GST_VIDEO_FORMAT_Y444 : GST_VIDEO_FORMAT_I420,
                                  static_cast<guint>(config.Width), static_cast<guint>(config.Height));
        GST_VIDEO_INFO_FPS_N(&_pictureInfo) = refreshRate;
        GST_VIDEO_INFO_FPS_D(&_pictureInfo) = 1;
        std::string error;
        _encoder = Launch(encoder, error);
        if (_encoder) _decoder = Launch(decoder, error);
        if (!_encoder || !_decoder) {
            _failure = "the delay coder could not be built: " + error + " (" + (_encoder ? decoder : encoder) + ")";
            engine::Log::Error(*_failure);
            return;
        }
        // gst_bin_get_by_name gives a reference of our own (transfer full).
        _encoderSrc = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(_encoder.Get()), "encsrc"));
        _decoderSrc = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(_decoder.Get()), "decsrc"));
        _x264 = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(_encoder.Get()), "enc"));
        Connect(_encoder.Get(), OnEncoded);
        Connect(_decoder.Get(), OnDecoded);
        if (gst_element_set_state(_encoder.Get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
            gst_element_set_state(_decoder.Get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
            _failure = "the delay coder did not start";
            engine::Log::Error(*_failure);
            ReadBus();
            return;
        }
        // The converted pictures come from a pool of buffers, used again once the encoder is done
        // with them. gst_buffer_pool_new gives a reference of our own that is not floating.
        _bufferPool = GstRef<GstBufferPool>::Adopt(gst_buffer_pool_new());
        const auto caps = GstRef<GstCaps>::Adopt(gst_video_info_to_caps(&_pictureInfo));
        GstStructure* poolConfig = gst_buffer_pool_get_config(_bufferPool.Get());
        gst_buffer_pool_config_set_params(poolConfig, caps.Get(), static_cast<guint>(GST_VIDEO_INFO_SIZE(&_pictureInfo)), 2, 0);
        // set_config takes the structure.
        if (!gst_buffer_pool_set_config(_bufferPool.Get(), poolConfig) || !gst_buffer_pool_set_active(_bufferPool.Get(), TRUE)) {
            _failure = "the delay coder could not make its picture buffers";
            engine::Log::Error(*_failure);
            return;
        }
        _feeder = std::thread([shared = _shared, src = _decoderSrc.Get(), lookahead = std::max(1, config.Lookahead)] {
            pthread_setname_np(pthread_self(), "delay-feeder");
            Feed(*shared, src, lookahead);
        });
        // The thread's name starts like the encoder's streaming thread, so that its time counts as
        // the encoder's.
        _converter = std::thread([shared = _shared, src = _encoderSrc.Get(), pool = _bufferPool.Get(), info = _pictureInfo] {
            pthread_setname_np(pthread_self(), "encsrc-convert");
            Convert(*shared, src, pool, info);
        });
    }

    ~GstDelayStream() override {
        {
            std::lock_guard guard(_shared->lock);
            _shared->stopping = true;
            _shared->changed.notify_all();
        }
        _shared->pictureWaiting.notify_all();
        if (_feeder.joinable()) _feeder.join();
        if (_converter.joinable()) _converter.join();
        // Going to NULL joins the streaming threads; no callback runs after this.
        for (GstElement* pipeline : {_encoder.Get(), _decoder.Get()}) {
            if (!pipeline) continue;
            gst_element_set_state(pipeline, GST_STATE_NULL);
        }
        if (_bufferPool) gst_buffer_pool_set_active(_bufferPool.Get(), FALSE);
        // The element references go with the members; the stored packets are plain buffers the
        // shared state owns, given back when the last replay reading them has gone too.
    }

    bool Push(const CameraPicture& picture) override {
        if (_failure || !picture.Rgba || picture.Width != _config.Width || picture.Height != _config.Height ||
            picture.Rgba->size() < static_cast<std::size_t>(picture.Width) * picture.Height * 4)
            return false;
        {
            std::lock_guard guard(_shared->lock);
            if (!_shared->hasTimeBase) {
                _shared->timeBase = picture.CaptureTime;
                _shared->hasTimeBase = true;
            }
            if (picture.CaptureTime <= _lastPushed && _pushedAny) return false;
        }
        const double offset = picture.CaptureTime - _shared->timeBase;
        const auto pts = static_cast<GstClockTime>(std::llround(offset * GST_SECOND));
        _lastPushed = picture.CaptureTime;
        _pushedAny = true;
        guint64 inSource = 0;
        g_object_get(_encoderSrc.Get(), "current-level-buffers", &inSource, nullptr);
        {
            // The converter thread keeps the picture's pixels alive by its reference, without a
            // copy. When the encoder falls far behind, the newest pictures are dropped.
            std::lock_guard guard(_shared->lock);
            if (_shared->toConvert.size() + static_cast<std::size_t>(_shared->converting) + inSource >= MaxWaitingPictures) {
                ++_dropped;
            } else {
                _shared->toConvert.push_back({picture.Rgba, pts});
                ++_shared->pushed;
                _shared->inEncoder.emplace_back(pts, std::chrono::steady_clock::now());
                _shared->pictureWaiting.notify_one();
            }
        }
        KeepUp();
        if ((++_pushes & 15) == 0) ReadBus();
        return true;
    }

    std::optional<DelayedPicture> TakeDecoded(double latest) override {
        std::lock_guard guard(_shared->lock);
        if (_shared->decoded.empty() || _shared->decoded.front().CaptureTime > latest) return std::nullopt;
        DelayedPicture picture = std::move(_shared->decoded.front());
        _shared->decoded.pop_front();
        _shared->changed.notify_all();
        return picture;
    }

    std::optional<double> PeekDecodedTime() const override {
        std::lock_guard guard(_shared->lock);
        if (_shared->decoded.empty()) return std::nullopt;
        return _shared->decoded.front().CaptureTime;
    }

    bool WaitForEncoded(double timeoutSeconds) override {
        std::unique_lock guard(_shared->lock);
        return _shared->changed.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
                                         [&] { return _shared->encoded >= _shared->pushed; });
    }

    bool WaitForDecoded(double captureTime, double timeoutSeconds) override {
        std::unique_lock guard(_shared->lock);
        return _shared->changed.wait_for(guard, std::chrono::duration<double>(timeoutSeconds),
                                         [&] { return _shared->newestDecoded >= captureTime - 1e-9; });
    }

    std::unique_ptr<DelayReplay> OpenReplay() override {
        if (_failure || _config.KeepSeconds <= 0) return nullptr;
        return std::make_unique<GstDelayReplay>(_shared, _config);
    }

    std::size_t StoredBytes() const override {
        std::lock_guard guard(_shared->lock);
        return _shared->storedBytes;
    }
    std::uint64_t EncodedBytes() const override {
        std::lock_guard guard(_shared->lock);
        return _shared->encodedBytes;
    }
    std::uint64_t DroppedPictures() const override {
        std::lock_guard guard(_shared->lock);
        return _dropped + _shared->lost;
    }
    double LongestKeyInterval() const override {
        std::lock_guard guard(_shared->lock);
        return _shared->longestKeyInterval;
    }
    int BitrateKbps() const override { return _bitrateKbps; }
    std::optional<std::string> Failure() override {
        if (!_failure && _encoder) ReadBus();
        return _failure;
    }

private:
    void Connect(GstElement* pipeline, GstFlowReturn (*onSample)(GstAppSink*, gpointer)) {
        const auto sink = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(pipeline), "sink"));
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onSample;
        // The stream outlives both pipelines' streaming threads (they are joined in the
        // destructor), so the callbacks get the shared state without a reference of their own.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink.Get()), &callbacks, _shared.get(), nullptr);
    }

    // Feeder thread: gives encoded access units to the decoder, in order, while fewer than
    // `lookahead` decoded pictures are waiting or being decoded.
    static void Feed(Shared& shared, GstElement* decoderSrc, int lookahead) {
        std::unique_lock guard(shared.lock);
        while (true) {
            shared.changed.wait(guard, [&] {
                return shared.stopping ||
                       (shared.Find(shared.nextFeed) && shared.inDecoder + static_cast<int>(shared.decoded.size()) < lookahead);
            });
            if (shared.stopping) return;
            // The decoder's source takes a reference of its own; the kept list keeps its one
            // until the packet leaves the replay window.
            GstBuffer* buffer = gst_buffer_ref(shared.Find(shared.nextFeed)->buffer);
            ++shared.nextFeed;
            shared.Trim();
            ++shared.inDecoder;
            guard.unlock();
            gst_app_src_push_buffer(GST_APP_SRC(decoderSrc), buffer);
            guard.lock();
        }
    }

    // Converter thread: converts the pushed pictures to the encoder's YUV, in order, into buffers
    // of the pool, and hands them to the encoder.
    static void Convert(Shared& shared, GstElement* encoderSrc, GstBufferPool* pool, GstVideoInfo info) {
        std::unique_lock guard(shared.lock);
        while (true) {
            shared.pictureWaiting.wait(guard, [&] { return shared.stopping || !shared.toConvert.empty(); });
            if (shared.stopping) return;
            PictureToConvert picture = std::move(shared.toConvert.front());
            shared.toConvert.pop_front();
            ++shared.converting;
            guard.unlock();
            // The acquired buffer is ours until push_buffer takes it.
            GstBuffer* buffer = nullptr;
            bool converted = false;
            if (gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr) == GST_FLOW_OK && buffer) {
                GstVideoFrame frame;
                if (gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE)) {
                    const YuvPlanes planes{static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                                           static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1)),
                                           static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2)),
                                           GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1),
                                           GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2)};
                    const int width = GST_VIDEO_INFO_WIDTH(&info);
                    const int height = GST_VIDEO_INFO_HEIGHT(&info);
                    if (GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_Y444) YuvConversion::RgbaToY444(picture.rgba->data(), width, height, planes);
                    else YuvConversion::RgbaToI420(picture.rgba->data(), width, height, planes);
                    gst_video_frame_unmap(&frame);
                    converted = true;
                }
            }
            picture.rgba.reset();
            if (converted) {
                GST_BUFFER_PTS(buffer) = picture.pts;
                GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(GST_SECOND, GST_VIDEO_INFO_FPS_D(&info), GST_VIDEO_INFO_FPS_N(&info));
                // push_buffer takes the buffer.
                gst_app_src_push_buffer(GST_APP_SRC(encoderSrc), buffer);
            } else if (buffer) {
                gst_buffer_unref(buffer);
            }
            guard.lock();
            --shared.converting;
            if (!converted) {
                // Counted as dropped, so that waits for the encoder do not wait for it.
                --shared.pushed;
                ++shared.lost;
                shared.changed.notify_all();
            }
        }
    }

    // Pictures pushed and not yet taken by the encoder, at most; more are dropped.
    static constexpr std::size_t MaxWaitingPictures = 8;

    // Main thread, from Push. Steps down before the encoder falls behind: once it takes most of a
    // picture's period per picture (on a loaded machine, or a preset too slow for it), the rate
    // cap drops by a quarter now (x264 takes a new rate while it runs, so the stream and the
    // delay go on unbroken) and the codec opens its next streams with a faster preset. A second
    // between steps lets the smoothed load follow the change.
    void KeepUp() {
        if (!_x264) return;
        double encodeSeconds = 0;
        {
            std::lock_guard guard(_shared->lock);
            encodeSeconds = _shared->encodeSeconds;
        }
        const double period = 1.0 / std::max(1, _config.RefreshRate);
        const auto now = std::chrono::steady_clock::now();
        if (encodeSeconds < BusyShare * period || now < _nextStep) return;
        _nextStep = now + std::chrono::seconds(1);
        {
            std::lock_guard guard(_load->lock);
            if (!_load->adaptive) return;
            // One step per stream, from the preset this stream runs: the next stream shows whether
            // it was enough.
            if (!_presetStepped) _load->preset = FasterOf(FasterPreset(_preset), _load->preset);
            _presetStepped = true;
        }
        // The stream does not step below a quarter of the rate it was given.
        const int lowered = std::max(std::max(50, _config.BitrateKbps / 4), _bitrateKbps * 3 / 4);
        if (lowered == _bitrateKbps) return;
        _bitrateKbps = lowered;
        g_object_set(_x264.Get(), "bitrate", static_cast<guint>(_bitrateKbps), nullptr);
        engine::Log::Warning("The delay coder is falling behind; its rate is lowered to " + std::to_string(_bitrateKbps) +
                             " kbit/s and the next stream is coded faster");
    }

    // Share of a picture's period the encoder may take per picture before the stream steps down.
    static constexpr double BusyShare = 0.7;

    void ReadBus() {
        for (GstElement* pipeline : {_encoder.Get(), _decoder.Get()}) {
            if (!pipeline) continue;
            // The bus and each popped message are ours (transfer full).
            const auto bus = GstRef<GstBus>::Adopt(gst_element_get_bus(pipeline));
            while (auto message = GstRef<GstMessage>::Adopt(gst_bus_pop_filtered(bus.Get(), GST_MESSAGE_ERROR))) {
                GError* error = nullptr;
                gst_message_parse_error(message.Get(), &error, nullptr);
                if (!_failure) {
                    _failure = std::string("delay coder failed: ") + (error ? error->message : "unknown error");
                    engine::Log::Error(*_failure);
                }
                if (error) g_error_free(error);
            }
        }
    }

    DelayStreamConfig _config;
    std::shared_ptr<GstDelayCodec::Load> _load;
    int _bitrateKbps;
    std::chrono::steady_clock::time_point _nextStep{};
    bool _presetStepped = false;
    std::string _preset;  // the preset this stream runs
    GstRef<GstElement> _x264;  // the encoder element, for rate steps
    std::shared_ptr<Shared> _shared;
    // The pipelines and their sources; dropped after the destructor has set both pipelines to
    // NULL, so no streaming thread runs by then.
    GstRef<GstElement> _encoder;
    GstRef<GstElement> _decoder;
    GstRef<GstElement> _encoderSrc;
    GstRef<GstElement> _decoderSrc;
    GstRef<GstBufferPool> _bufferPool;  // buffers of the converted pictures
    GstVideoInfo _pictureInfo{};        // layout of the converted pictures
    std::thread _feeder;
    std::thread _converter;
    std::optional<std::string> _failure;
    double _lastPushed = 0;
    bool _pushedAny = false;
    std::uint64_t _pushes = 0;
    std::uint64_t _dropped = 0;
};

}  // namespace

GstDelayCodec::GstDelayCodec(std::string speedPreset, PresetChoice choice) : _load(std::make_shared<Load>()) {
    _load->preset = std::move(speedPreset);
    _load->adaptive = choice == PresetChoice::StepDown;
    EnsureGst();
}

GstDelayCodec::~GstDelayCodec() = default;

std::string GstDelayCodec::Preset() const {
    std::lock_guard guard(_load->lock);
    return _load->preset;
}

std::unique_ptr<DelayStream> GstDelayCodec::Open(const DelayStreamConfig& config) {
    if (!EnsureGst() || config.Width <= 0 || config.Height <= 0) return nullptr;
    return std::make_unique<GstDelayStream>(config, _load);
}

}  // namespace platform
