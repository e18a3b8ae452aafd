#include "platform/gst/recorder/GstScreenRecorder.h"

#include <gst/gst.h>

#include <cstring>

#include "platform/gst/GstRef.h"

namespace platform {

GstScreenRecorder::~GstScreenRecorder() { Disconnect(); }

engine::Result<void> GstScreenRecorder::Start() {
    auto started = _core.Start();
    if (started && _source && !_connected) {
        _connected = true;
        // The sink runs on the main thread, inside the renderer's frame.
        _source([this](int width, int height, const std::uint8_t* rgba, int stride) {
            PushFrame(width, height, rgba, stride);
        });
    }
    return started;
}

void GstScreenRecorder::Stop(bool skipPendingFrames, bool ignorePendingFileWrites) {
    _core.Stop(skipPendingFrames, ignorePendingFileWrites);
    Disconnect();
}

void GstScreenRecorder::Update() {
    // A recording that ended by itself (a full disk) needs no more frames.
    if (!_core.IsRecording()) Disconnect();
    _core.Update();
}

void GstScreenRecorder::Disconnect() {
    if (!_connected) return;
    _connected = false;
    if (_source) _source({});
}

void GstScreenRecorder::PushFrame(int width, int height, const std::uint8_t* rgba, int stride) {
    if (!rgba || width <= 0 || height <= 0 || !_core.Accepts()) return;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::size_t from = stride > 0 ? static_cast<std::size_t>(stride) : row;
    const std::size_t size = row * height;
    // Transfer full: ours until the recorder takes it; a failed map drops it.
    auto buffer = GstRef<GstBuffer>::Adopt(gst_buffer_new_allocate(nullptr, size, nullptr));
    GstMapInfo map;
    if (!gst_buffer_map(buffer.Get(), &map, GST_MAP_WRITE)) return;
    if (from == row) {
        std::memcpy(map.data, rgba, size);
    } else {
        for (int y = 0; y < height; ++y) std::memcpy(map.data + y * row, rgba + y * from, row);
    }
    gst_buffer_unmap(buffer.Get(), &map);
    _core.Push(buffer.Release(), width, height);
}

}  // namespace platform
