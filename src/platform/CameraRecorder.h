#pragma once
// A recorder of a camera capture's pictures (see Recorder.h for starting, stopping and the file).
// Implemented by gst/recorder/GstCameraRecorder.h.

#include "platform/Camera.h"
#include "platform/Recorder.h"

namespace platform {

class CameraRecorder : public Recorder {
public:
    // The capture to record; Update takes each of its new pictures while recording (call it after the
    // capture's own Update of the frame). Not owned: the caller keeps it alive while it is set. Stop
    // lets go of it, so a capture destroyed after the stop is never touched; set it again before the
    // next Start, which fails while no capture is set. While recording it may be replaced (set it to
    // null before destroying the old one): the recording goes on with the new capture's pictures,
    // scaled to the size the recording started with.
    virtual void SetCapture(CameraCapture* capture) = 0;
    virtual CameraCapture* Capture() const = 0;
    // Records one picture directly (what Update does with the capture's); ignored when not recording.
    virtual void PushPicture(const CameraPicture& picture) = 0;
};

}  // namespace platform
