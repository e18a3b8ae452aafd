#pragma once
// What the GStreamer camera and screen recorders share: their settings (real-time mode, frame
// rate), starting a recording in a reserved file, stopping it, the recordings still being written,
// and the delivery of the two file-writing notifications on the main thread. Each recorder adds
// only how it turns its pictures into buffers. Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Result.h"
#include "platform/Recorder.h"
#include "platform/gst/recorder/GstRecorderOptions.h"
#include "platform/gst/recorder/GstRecording.h"

typedef struct _GstBuffer GstBuffer;

namespace platform {

class GstRecorderCore {
public:
    // `kind` names the recorder in log lines ("camera", "screen").
    GstRecorderCore(GstRecorderOptions options, std::string kind);
    // A recording still running is stopped without notifications and, like one still being written,
    // finished in the background.
    ~GstRecorderCore();
    GstRecorderCore(const GstRecorderCore&) = delete;
    GstRecorderCore& operator=(const GstRecorderCore&) = delete;

    void SetRealTime(bool realTime) { _realTime = realTime; }
    bool IsRealTime() const { return _realTime; }
    void SetFrameRate(int fps) { _frameRate = fps < 1 ? 30 : fps; }
    int FrameRate() const { return _frameRate; }

    engine::Result<void> Start();
    void Stop(bool skipPendingFrames, bool ignorePendingFileWrites);
    bool IsRecording() const { return _current && _current->IsRecording(); }
    void Update();

    // Whether a picture arriving now is taken (see GstRecording::Accepts); ask before copying it.
    bool Accepts();
    // Hands an accepted picture (packed RGBA; ownership of `buffer` passes here) to the recording.
    void Push(GstBuffer* buffer, int width, int height);

    Recorder::FileEvent& OnBeginFinalFileWriting() { return _begin; }
    Recorder::FileEvent& OnCompletedFileWriting() { return _completed; }
    std::shared_ptr<RecordingFile> CurrentFile() const { return _current ? _current->File() : nullptr; }
    std::uint64_t RecordedFrames() const { return _current ? _current->RecordedFrames() : 0; }
    std::uint64_t DroppedFrames() const { return _current ? _current->DroppedFrames() : 0; }
    const GstRecorderOptions& Options() const { return _options; }

private:
    double Now() const;

    GstRecorderOptions _options;
    std::string _kind;
    bool _realTime = true;
    int _frameRate = 30;
    std::shared_ptr<GstRecording::Mailbox> _mailbox = std::make_shared<GstRecording::Mailbox>();
    std::shared_ptr<GstRecording> _current;               // the running or last recording
    std::vector<std::shared_ptr<GstRecording>> _writing;  // recordings whose file is not complete yet
    Recorder::FileEvent _begin;
    Recorder::FileEvent _completed;
    std::chrono::steady_clock::time_point _epoch = std::chrono::steady_clock::now();
};

}  // namespace platform
