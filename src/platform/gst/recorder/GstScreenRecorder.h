#pragma once
// The screen recorder on GStreamer: records the frames the renderer draws into an MP4 file (H.264,
// with AAC sound from the microphone in real-time mode). Implements platform::ScreenRecorder; the
// pipeline and its threads are described in GstRecording.h.
//
// Reading a drawn frame back costs a copy, so the recorder asks its frame source for frames only
// while it records: the source is a function the app gives, called with a sink at Start and with an
// empty sink when the recording ends. For render::Renderer:
//
//   GstScreenRecorder recorder(options, [&renderer](GstScreenRecorder::FrameSink sink) {
//       if (!sink) return renderer.SetFrameListener({});
//       renderer.SetFrameListener([sink](const render::RgbaImage& f) { sink(f.Width, f.Height, f.Pixels.data(), 0); });
//   });

#include <functional>

#include "platform/ScreenRecorder.h"
#include "platform/gst/recorder/GstRecorderCore.h"

namespace platform {

class GstScreenRecorder final : public ScreenRecorder {
public:
    // Called with every drawn frame (RGBA, rows `stride` bytes apart, 0 meaning width * 4).
    using FrameSink = std::function<void(int width, int height, const std::uint8_t* rgba, int stride)>;
    // Connects the sink to the drawn frames, or disconnects them when the sink is empty.
    using FrameSource = std::function<void(FrameSink sink)>;

    // `source` may be empty: then frames come only through PushFrame.
    explicit GstScreenRecorder(GstRecorderOptions options, FrameSource source = {})
        : _core(std::move(options), "screen"), _source(std::move(source)) {}
    ~GstScreenRecorder() override;

    void PushFrame(int width, int height, const std::uint8_t* rgba, int stride = 0) override;

    void SetRealTime(bool realTime) override { _core.SetRealTime(realTime); }
    bool IsRealTime() const override { return _core.IsRealTime(); }
    void SetFrameRate(int fps) override { _core.SetFrameRate(fps); }
    int FrameRate() const override { return _core.FrameRate(); }
    engine::Result<void> Start() override;
    void Stop(bool skipPendingFrames, bool ignorePendingFileWrites) override;
    bool IsRecording() const override { return _core.IsRecording(); }
    void Update() override;
    FileEvent& OnBeginFinalFileWriting() override { return _core.OnBeginFinalFileWriting(); }
    FileEvent& OnCompletedFileWriting() override { return _core.OnCompletedFileWriting(); }
    std::shared_ptr<RecordingFile> CurrentFile() const override { return _core.CurrentFile(); }
    std::uint64_t RecordedFrames() const override { return _core.RecordedFrames(); }
    std::uint64_t DroppedFrames() const override { return _core.DroppedFrames(); }

private:
    void Disconnect();

    GstRecorderCore _core;
    FrameSource _source;
    bool _connected = false;
};

}  // namespace platform
