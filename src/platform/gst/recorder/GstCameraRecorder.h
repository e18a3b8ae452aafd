#pragma once
// The camera recorder on GStreamer: records the pictures of a camera capture into an MP4 file
// (H.264, with AAC sound from the microphone in real-time mode). Implements
// platform::CameraRecorder; the pipeline and its threads are described in GstRecording.h.
// The capture's pictures go to the encoder without a copy (they never change once delivered); a
// capture swapped in mid-recording may have another size, and is letterboxed into the first one.

#include "platform/CameraRecorder.h"
#include "platform/gst/recorder/GstRecorderCore.h"

namespace platform {

class GstCameraRecorder final : public CameraRecorder {
public:
    explicit GstCameraRecorder(GstRecorderOptions options) : _core(std::move(options), "camera") {}

    void SetCapture(CameraCapture* capture) override {
        if (capture != _capture) _taken = NothingTaken;
        _capture = capture;
    }
    CameraCapture* Capture() const override { return _capture; }
    void PushPicture(const CameraPicture& picture) override;

    void SetRealTime(bool realTime) override { _core.SetRealTime(realTime); }
    bool IsRealTime() const override { return _core.IsRealTime(); }
    void SetFrameRate(int fps) override { _core.SetFrameRate(fps); }
    int FrameRate() const override { return _core.FrameRate(); }
    engine::Result<void> Start() override;
    void Stop(bool skipPendingFrames, bool ignorePendingFileWrites) override {
        _core.Stop(skipPendingFrames, ignorePendingFileWrites);
        _capture = nullptr;
        _taken = NothingTaken;
    }
    bool IsRecording() const override { return _core.IsRecording(); }
    // Takes the capture's new picture at most once, so a second Update in the same frame (the
    // app's loop and a screen both stepping the recorder) records nothing twice.
    void Update() override;
    FileEvent& OnBeginFinalFileWriting() override { return _core.OnBeginFinalFileWriting(); }
    FileEvent& OnCompletedFileWriting() override { return _core.OnCompletedFileWriting(); }
    std::shared_ptr<RecordingFile> CurrentFile() const override { return _core.CurrentFile(); }
    std::uint64_t RecordedFrames() const override { return _core.RecordedFrames(); }
    std::uint64_t DroppedFrames() const override { return _core.DroppedFrames(); }

private:
    GstRecorderCore _core;
    static constexpr std::uint64_t NothingTaken = ~std::uint64_t(0);
    CameraCapture* _capture = nullptr;  // not owned
    // The capture's PictureCount when its picture was last taken by Update.
    std::uint64_t _taken = NothingTaken;
};

}  // namespace platform
