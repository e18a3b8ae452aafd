#include "platform/gst/recorder/GstCameraRecorder.h"

#include <gst/gst.h>

namespace platform {

namespace {

using SharedPixels = std::shared_ptr<const std::vector<std::uint8_t>>;

// Runs when GStreamer lets go of the buffer (on whichever thread does): releases our share.
void ReleasePixels(gpointer data) { delete static_cast<SharedPixels*>(data); }

}  // namespace

engine::Result<void> GstCameraRecorder::Start() {
    if (!_capture) return engine::Failure("There is no camera picture to record: the camera is not running.");
    return _core.Start();
}

void GstCameraRecorder::Update() {
    // The capture is looked at only while recording: after a recording that ended by itself it may
    // already be gone.
    if (_core.IsRecording() && _capture && _capture->DidUpdateThisFrame() && _capture->PictureCount() != _taken) {
        _taken = _capture->PictureCount();
        PushPicture(_capture->Picture());
    }
    _core.Update();
}

void GstCameraRecorder::PushPicture(const CameraPicture& picture) {
    if (!picture.Rgba || picture.Width <= 0 || picture.Height <= 0) return;
    const std::size_t size = static_cast<std::size_t>(picture.Width) * picture.Height * 4;
    if (picture.Rgba->size() < size || !_core.Accepts()) return;
    // The buffer wraps the shared pixels; its share is released with the buffer.
    auto* share = new SharedPixels(picture.Rgba);
    GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY,
                                                    const_cast<std::uint8_t*>((*share)->data()), size, 0, size,
                                                    share, ReleasePixels);
    _core.Push(buffer, picture.Width, picture.Height);
}

}  // namespace platform
