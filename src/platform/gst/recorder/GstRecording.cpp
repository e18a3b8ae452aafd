#include "platform/gst/recorder/GstRecording.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/Log.h"
#include "platform/gst/GstRef.h"
#include "platform/gst/recorder/MicrophoneProbe.h"

namespace platform {

namespace {

// Recordings whose owner went away before their file was complete; each removes itself when done.
// Never destroyed: a recording still writing when the process exits is left as it is (its
// fragments stay playable) rather than torn down during static destruction.
struct Abandoned {
    std::mutex lock;
    std::vector<std::shared_ptr<GstRecording>> recordings;
};
Abandoned& AbandonedRecordings() {
    static auto* abandoned = new Abandoned;
    return *abandoned;
}

// Bus sync handler: runs on whichever thread posts a message (streaming threads, the call-async
// thread). The weak reference fails once the recording is being destroyed.
GstBusSyncReply OnBusSync(GstBus*, GstMessage* message, gpointer data) {
    if (auto recording = static_cast<std::weak_ptr<GstRecording>*>(data)->lock()) recording->OnBusMessage(message);
    return GST_BUS_DROP;
}
void FreeWeak(gpointer data) { delete static_cast<std::weak_ptr<GstRecording>*>(data); }

// Pad probe on appsrc's source pad (its streaming thread): after a stop that skips pending
// pictures, every picture still queued is dropped; end of stream passes.
GstPadProbeReturn OnPicture(GstPad*, GstPadProbeInfo*, gpointer data) {
    return static_cast<GstRecording*>(data)->SkippingPictures() ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// GStreamer's call-async thread: the pipeline may change state here, unlike on a streaming thread.
void FinishAsync(GstElement*, gpointer data) {
    (*static_cast<std::shared_ptr<GstRecording>*>(data))->FinishOnGstThread();
}
void FreeShared(gpointer data) { delete static_cast<std::shared_ptr<GstRecording>*>(data); }

std::string AacEncoder() {
    for (const char* name : {"avenc_aac", "voaacenc"}) {
        // Transfer full: the factory is ours for the test only.
        if (auto factory = GstRef<GstElementFactory>::Adopt(gst_element_factory_find(name))) return name;
    }
    return {};
}

int Even(int value) { return std::max(2, value & ~1); }

}  // namespace

GstRecording::GstRecording(Settings settings, std::shared_ptr<RecordingFile> file, std::shared_ptr<Mailbox> mailbox)
    : _settings(std::move(settings)), _file(std::move(file)), _mailbox(std::move(mailbox)) {}

GstRecording::~GstRecording() {
    // The bus handler goes first, so no message reaches a recording being destroyed; the
    // pipeline is stopped before its last reference goes.
    if (_bus) gst_bus_set_sync_handler(_bus.Get(), nullptr, nullptr, nullptr);
    _bus.Reset();
    if (_pipeline) gst_element_set_state(_pipeline.Get(), GST_STATE_NULL);
    _pipeline.Reset();
}

bool GstRecording::Build(int width, int height) {
    const int fps = _settings.FrameRate;
    const int outWidth = Even(width);
    const int outHeight = Even(height);
    // About 0.1 bit per pixel and frame, at least 2 Mbit/s: enough for a practice video at these sizes.
    const long long bitrate = std::max(2000LL, static_cast<long long>(outWidth) * outHeight * fps / 10000);
    const bool sound = _settings.RealTime && _settings.Audio != RecorderAudio::None &&
                       (_settings.Audio == RecorderAudio::TestTone || MicrophoneProbe::HasMicrophone());
    const std::string aac = sound ? AacEncoder() : std::string();
    if (sound && aac.empty()) engine::Log::Warning("Recorder: no AAC encoder (avenc_aac, voaacenc); recording without sound");
    // A new, floating element: ours until the end of this call, the pipeline takes one of its own.
    // A microphone whose element cannot be made means no sound.
    auto mic = GstRef<GstElement>::Sink(sound && !aac.empty() && _settings.Audio == RecorderAudio::Microphone
                                            ? MicrophoneProbe::MakeSource()
                                            : nullptr);
    if (sound && !aac.empty() && _settings.Audio == RecorderAudio::Microphone && !mic)
        engine::Log::Warning("Recorder: the microphone's source cannot be made; recording without sound");
    const bool withSound = sound && !aac.empty() && (_settings.Audio == RecorderAudio::TestTone || mic);

    std::string description =
        std::string("appsrc name=pictures format=time max-bytes=0 is-live=") + (withSound ? "true" : "false") +
        // Two pictures past appsrc at most (Accepts bounds appsrc's own queue); an unlimited time
        // on this queue also tells the muxer's latency query that the picture branch can wait for the sound.
        " ! queue max-size-buffers=2 max-size-bytes=0 max-size-time=0"
        // Pictures of another size later (a new camera or capture size, a resized window) are
        // scaled to the first picture's size and letterboxed: fitted whole, with black bars on the
        // sides they are too small for, never stretched.
        " ! videoconvert n-threads=2 ! videoscale add-borders=true ! video/x-raw,format=I420,pixel-aspect-ratio=1/1,width=" +
        std::to_string(outWidth) + ",height=" + std::to_string(outHeight) + " ! ";
    if (!_settings.ExtraVideoFilter.empty()) description += _settings.ExtraVideoFilter + " ! ";
    description += "x264enc speed-preset=ultrafast tune=zerolatency bitrate=" + std::to_string(bitrate) +
                   " key-int-max=" + std::to_string(2 * fps) +
                   " ! mp4mux name=mux fragment-duration=500 ! filesink name=file sync=false async=false";
    if (withSound) {
        if (_settings.Audio == RecorderAudio::TestTone)
            description += " audiotestsrc name=sound is-live=true wave=sine volume=0.2 ! queue name=soundqueue";
        else
            description += " queue name=soundqueue";
        description += " max-size-time=2000000000 ! audioconvert ! audioresample ! audio/x-raw,rate=48000 ! " + aac +
                       " ! queue ! mux.";
    }

    GError* error = nullptr;
    // Floating: sunk, ours until the recording takes it just below.
    auto parsed = GstRef<GstElement>::Sink(gst_parse_launch(description.c_str(), &error));
    if (!parsed || error) {
        Report("The recording could not start: " + std::string(error ? error->message : "no pipeline") + ".");
        if (error) g_error_free(error);
        return false;
    }
    GstElement* pipeline = parsed.Get();
    _pipeline = std::move(parsed);  // the recording owns it until its destructor
    // Transfer full, but the pipeline keeps a reference of its own: we borrow.
    _appsrc = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(pipeline), "pictures")).Get();
    if (withSound) {
        if (_settings.Audio == RecorderAudio::TestTone) {
            // Transfer full, but the pipeline keeps a reference of its own: we borrow.
            _audioSource = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(pipeline), "sound")).Get();
        } else {
            auto queue = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(pipeline), "soundqueue"));  // transfer full
            gst_bin_add(GST_BIN(pipeline), mic.Get());  // the pipeline takes a reference of its own
            // Borrowed from the pipeline from now on; our reference goes at the end of this call.
            if (gst_element_link(mic.Get(), queue.Get())) _audioSource = mic.Get();
            if (!_audioSource) {
                Report("The microphone could not be opened for the recording.");
                return false;
            }
        }
    }
    // Transfer full: ours while we set its file.
    auto sink = GstRef<GstElement>::Adopt(gst_bin_get_by_name(GST_BIN(pipeline), "file"));
    g_object_set(sink.Get(), "location", _file->FinalPath().c_str(), nullptr);

    _width = width;
    _height = height;
    // Transfer full: the caps are ours; appsrc takes a reference of its own.
    auto caps = GstRef<GstCaps>::Adopt(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", "width",
                                                           G_TYPE_INT, width, "height", G_TYPE_INT, height, "framerate",
                                                           GST_TYPE_FRACTION, fps, 1, "pixel-aspect-ratio",
                                                           GST_TYPE_FRACTION, 1, 1, nullptr));
    gst_app_src_set_caps(GST_APP_SRC(_appsrc), caps.Get());

    // Transfer full: the pad is ours while the probe is added; the probe stays with the pad.
    auto pad = GstRef<GstPad>::Adopt(gst_element_get_static_pad(_appsrc, "src"));
    gst_pad_add_probe(pad.Get(), GST_PAD_PROBE_TYPE_BUFFER, OnPicture, this, nullptr);

    _bus = GstRef<GstBus>::Adopt(gst_element_get_bus(pipeline));  // transfer full: ours until the destructor
    gst_bus_set_sync_handler(_bus.Get(), OnBusSync, new std::weak_ptr<GstRecording>(weak_from_this()), FreeWeak);

    // NULL -> PLAYING only opens the file and the sound device; it returns without waiting for data.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        std::string reason;
        {
            std::lock_guard guard(_errorLock);
            reason = _error;
        }
        Report(reason.empty() ? std::string("The recording could not start.") : reason);
        return false;
    }
    engine::Log::Info("Recorder: recording " + std::to_string(outWidth) + "x" + std::to_string(outHeight) + " at " +
                      std::to_string(fps) + " fps" + (withSound ? " with sound" : "") + " to " + _file->FinalPath());
    return true;
}

bool GstRecording::Accepts(double now) {
    if (!IsRecording()) return false;
    // In real-time mode pictures are taken on a schedule of one per frame period, a quarter period
    // early at most: a 60 Hz display recorded at 30 fps gives every other frame, a 35 Hz one about 30
    // of its 35. A loop that fell behind starts a new schedule instead of catching up.
    const double period = 1.0 / _settings.FrameRate;
    if (_settings.RealTime && _nextDue >= 0 && now < _nextDue - 0.25 * period) return false;
    if (_appsrc && gst_app_src_get_current_level_buffers(GST_APP_SRC(_appsrc)) >=
                       static_cast<guint64>(std::max(1, _settings.MaxQueuedFrames))) {
        const std::uint64_t dropped = ++_dropped;
        if (_lastDropLog < 0 || now - _lastDropLog >= 1.0) {
            engine::Log::Warning("Recorder: dropped " + std::to_string(dropped - _droppedLogged) +
                                 " picture(s), the encoder is behind (" + std::to_string(dropped) + " dropped in " +
                                 _file->FinalPath() + ")");
            _droppedLogged = dropped;
            _lastDropLog = now;
        }
        return false;
    }
    _nextDue = (_nextDue < 0 || now - _nextDue > period) ? now + period : _nextDue + period;
    return true;
}

void GstRecording::Push(GstBuffer* buffer, int width, int height, double now) {
    // Transfer full: the buffer is ours until appsrc takes it; an early return drops it.
    auto owned = GstRef<GstBuffer>::Adopt(buffer);
    if (!IsRecording()) return;
    if (!_pipeline && !Build(width, height)) return;
    if (width != _width || height != _height) {
        // The new size goes into appsrc's queue in order with the pictures; videoscale keeps the
        // output at the first picture's size, letterboxed.
        // Transfer full: the caps are ours; appsrc takes a reference of its own.
        auto caps = GstRef<GstCaps>::Adopt(gst_caps_new_simple(
            "video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
            "framerate", GST_TYPE_FRACTION, _settings.FrameRate, 1, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
            nullptr));
        gst_app_src_set_caps(GST_APP_SRC(_appsrc), caps.Get());
        _width = width;
        _height = height;
    }
    const GstClockTime period = GST_SECOND / static_cast<GstClockTime>(_settings.FrameRate);
    GstClockTime pts;
    if (!_settings.RealTime) {
        pts = _recorded.load() * period;
    } else if (_audioSource) {
        // With sound the pipeline is live: stamp the picture with the pipeline's running time, the
        // timeline the sound is stamped in.
        auto clock = GstRef<GstClock>::Adopt(gst_element_get_clock(_pipeline.Get()));  // transfer full: ours
        if (_firstPicture < 0) _firstPicture = now;
        if (clock) {
            const GstClockTime clockNow = gst_clock_get_time(clock.Get());
            const GstClockTime base = gst_element_get_base_time(_pipeline.Get());
            pts = clockNow > base ? clockNow - base : 0;
        } else {
            pts = static_cast<GstClockTime>((now - _firstPicture) * GST_SECOND);
        }
    } else {
        if (_firstPicture < 0) _firstPicture = now;
        pts = static_cast<GstClockTime>((now - _firstPicture) * GST_SECOND);
    }
    if (_hasPts && pts <= _lastPts) pts = _lastPts + GST_MSECOND;
    _lastPts = pts;
    _hasPts = true;
    GST_BUFFER_PTS(owned.Get()) = pts;
    GST_BUFFER_DURATION(owned.Get()) = period;
    // appsrc takes the buffer (transfer full); with max-bytes=0 and block=false it never waits
    // (Accepts bounds the queue).
    if (gst_app_src_push_buffer(GST_APP_SRC(_appsrc), owned.Release()) == GST_FLOW_OK) ++_recorded;
}

void GstRecording::Stop(bool skipPendingFrames, bool notify) {
    State expected = State::Recording;
    if (!_state.compare_exchange_strong(expected, State::Stopping)) {
        if (!notify) _notify = false;
        return;
    }
    _notify = notify;
    _stopTime = -1;
    SendBeginOnce();
    if (!_pipeline) {
        std::string error;
        {
            std::lock_guard guard(_errorLock);
            error = _error;
        }
        if (error.empty()) Report("No picture reached the recorder, so nothing was recorded.", false);
        else Report(error);
        return;
    }
    if (skipPendingFrames) _skipping = true;
    StopSources();
}

void GstRecording::StopSources() {
    gst_app_src_end_of_stream(GST_APP_SRC(_appsrc));
    if (_audioSource) gst_element_send_event(_audioSource, gst_event_new_eos());
}

void GstRecording::CheckFinishTimeout(double now, double timeout) {
    if (_state.load() != State::Stopping || IsFinished()) return;
    if (_stopTime < 0) {
        _stopTime = now;
        return;
    }
    if (now - _stopTime < timeout) return;
    const std::string error = "The recording did not finish in time.";
    ScheduleFinish(error);
    // Whatever the pipeline does now, nobody waits for it any longer.
    Report(error);
}

void GstRecording::SendBeginOnce() {
    if (_notify.load() && !_beginSent.exchange(true)) _mailbox->Post(Notice::BeginFinalFileWriting, _file);
}

void GstRecording::OnBusMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS: ScheduleFinish({}); break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            const std::string text = error ? error->message : "unknown error";
            engine::Log::Error("Recorder: " + text + (debug ? std::string(" (") + debug + ")" : std::string()));
            if (error) g_error_free(error);
            g_free(debug);
            {
                std::lock_guard guard(_errorLock);
                if (_error.empty()) _error = "The recording stopped: " + text;
            }
            // A failure while recording ends the recording by itself; the owner hears of it through
            // both notifications, as after a stop.
            State expected = State::Recording;
            _state.compare_exchange_strong(expected, State::Stopping);
            SendBeginOnce();
            std::string reason;
            {
                std::lock_guard guard(_errorLock);
                reason = _error;
            }
            ScheduleFinish(reason);
            break;
        }
        case GST_MESSAGE_WARNING: {
            GError* error = nullptr;
            gst_message_parse_warning(message, &error, nullptr);
            engine::Log::Warning(std::string("Recorder: ") + (error ? error->message : "warning"));
            if (error) g_error_free(error);
            break;
        }
        default: break;
    }
}

void GstRecording::ScheduleFinish(const std::string& error) {
    if (!error.empty()) {
        std::lock_guard guard(_errorLock);
        if (_error.empty()) _error = error;
    }
    if (_finishScheduled.exchange(true) || !_pipeline) return;
    // The call-async thread keeps this recording alive until it has finished.
    gst_element_call_async(_pipeline.Get(), FinishAsync, new std::shared_ptr<GstRecording>(shared_from_this()), FreeShared);
}

void GstRecording::FinishOnGstThread() {
    // Going to NULL closes the file; after end of stream mp4mux has written its last fragment.
    gst_element_set_state(_pipeline.Get(), GST_STATE_NULL);
    std::string error;
    {
        std::lock_guard guard(_errorLock);
        error = _error;
    }
    Report(error);
}

void GstRecording::Report(std::string error, bool describeFile) {
    if (_reported.exchange(true)) return;
    const std::string& path = _file->FinalPath();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!error.empty() && (ec || size == 0)) {
        std::filesystem::remove(path, ec);
        if (describeFile) error += " Nothing was written.";
    } else if (!error.empty() && describeFile) {
        error += " The file holds what was written before.";
    }
    if (error.empty()) {
        engine::Log::Info("Recorder: wrote " + path + " (" + std::to_string(_recorded.load()) + " pictures, " +
                          std::to_string(_dropped.load()) + " dropped)");
    } else {
        engine::Log::Error("Recorder: " + path + ": " + error);
    }
    const bool notify = _notify.load();
    if (notify) SendBeginOnce();
    _file->MarkReady(error);
    _state = State::Finished;
    if (notify) _mailbox->Post(Notice::CompletedFileWriting, _file);
    Abandoned& abandoned = AbandonedRecordings();
    std::shared_ptr<GstRecording> self;  // released after the lock, so a destructor never runs under it
    std::lock_guard guard(abandoned.lock);
    auto& list = abandoned.recordings;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == this) {
            self = std::move(*it);
            list.erase(it);
            break;
        }
    }
}

void GstRecording::Abandon() {
    Abandoned& abandoned = AbandonedRecordings();
    std::lock_guard guard(abandoned.lock);
    if (!_reported.load()) abandoned.recordings.push_back(shared_from_this());
}

}  // namespace platform
