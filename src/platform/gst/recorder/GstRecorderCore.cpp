#include "platform/gst/recorder/GstRecorderCore.h"

#include <gst/gst.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/Log.h"
#include "platform/gst/GstRef.h"
#include "platform/MediaGallery.h"
#include "platform/gst/recorder/MicrophoneProbe.h"
#include "platform/gst/recorder/RecordingFolder.h"

namespace platform {

namespace {

// The elements every recording needs; a missing one is an error at Start rather than a silent
// failure at the first picture.
std::string MissingElement() {
    for (const char* name : {"appsrc", "videoconvert", "videoscale", "x264enc", "mp4mux", "filesink"}) {
        // Transfer full: the factory is ours for the test only.
        if (!GstRef<GstElementFactory>::Adopt(gst_element_factory_find(name))) return name;
    }
    return {};
}

}  // namespace

GstRecorderCore::GstRecorderCore(GstRecorderOptions options, std::string kind)
    : _options(std::move(options)), _kind(std::move(kind)) {
    // Loading the encoders' plugins and asking the device monitor take a while the first time in a
    // process: do both now on a thread of their own, so the first picture of the first recording does
    // not wait for them on the main thread.
    std::thread([microphone = _options.Audio == RecorderAudio::Microphone] {
        if (!gst_init_check(nullptr, nullptr, nullptr)) return;
        for (const char* name : {"appsrc", "queue", "videoconvert", "videoscale", "x264enc", "mp4mux", "filesink",
                                 "audioconvert", "audioresample", "avenc_aac"}) {
            // Making one element loads its plugin; the floating element is sunk and dropped at once.
            GstRef<GstElement>::Sink(gst_element_factory_make(name, nullptr));
        }
        if (microphone) MicrophoneProbe::HasMicrophone();
    }).detach();
}

GstRecorderCore::~GstRecorderCore() {
    if (_current && _current->IsRecording()) _current->Stop(false, false);
    for (auto& recording : _writing) {
        if (!recording->IsFinished()) recording->Abandon();
    }
}

double GstRecorderCore::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _epoch).count();
}

engine::Result<void> GstRecorderCore::Start() {
    if (IsRecording()) return engine::Failure("A recording is already running.");
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        std::string text = error ? error->message : "GStreamer cannot start";
        if (error) g_error_free(error);
        return engine::Failure("Recording is not available: " + text + ".");
    }
    if (const std::string missing = MissingElement(); !missing.empty())
        return engine::Failure("Recording is not available: the GStreamer element " + missing + " is missing.");
    const std::string folder = _options.Folder.empty()
                                   ? RecordingFolder::Resolve({}, RecordingFolder::ProcessEnvironment())
                                   : _options.Folder;
    auto path = RecordingFolder::ReserveFile(folder, std::time(nullptr));
    if (!path) {
        engine::Log::Error("Recorder (" + _kind + "): " + path.Error());
        return engine::Failure(path.Error());
    }
    GstRecording::Settings settings;
    settings.RealTime = _realTime;
    settings.FrameRate = _frameRate;
    settings.Audio = _options.Audio;
    settings.MaxQueuedFrames = _options.MaxQueuedFrames;
    settings.ExtraVideoFilter = _options.ExtraVideoFilter;
    _current = std::make_shared<GstRecording>(settings, std::make_shared<RecordingFile>(*path), _mailbox);
    _writing.push_back(_current);
    engine::Log::Info("Recorder (" + _kind + "): started " + *path + (_realTime ? " in real time" : "") + " at " +
                      std::to_string(_frameRate) + " fps");
    return {};
}

void GstRecorderCore::Stop(bool skipPendingFrames, bool ignorePendingFileWrites) {
    if (!IsRecording()) return;
    engine::Log::Info("Recorder (" + _kind + "): stopping " + _current->File()->FinalPath());
    _current->Stop(skipPendingFrames, !ignorePendingFileWrites);
}

void GstRecorderCore::Update() {
    const double now = Now();
    for (auto& recording : _writing) recording->CheckFinishTimeout(now, _options.FinishTimeoutSeconds);
    _writing.erase(std::remove_if(_writing.begin(), _writing.end(), [](const auto& r) { return r->IsFinished(); }),
                   _writing.end());
    for (auto& [notice, file] : _mailbox->Take()) {
        if (notice == GstRecording::Notice::BeginFinalFileWriting) {
            _begin.Invoke(file);
        } else {
            std::error_code ec;
            if (_options.Gallery && std::filesystem::exists(file->FinalPath(), ec))
                _options.Gallery->FileChanged(file->FinalPath());
            _completed.Invoke(file);
        }
    }
}

bool GstRecorderCore::Accepts() { return _current && _current->Accepts(Now()); }

void GstRecorderCore::Push(GstBuffer* buffer, int width, int height) {
    // Transfer full: the buffer is ours; the recording takes it on, or it is dropped here.
    auto owned = GstRef<GstBuffer>::Adopt(buffer);
    if (!_current) return;
    _current->Push(owned.Release(), width, height, Now());
}

}  // namespace platform
