/*
 * Hands decoded pictures from one thread to another and unpacks them into a texture. Pictures put
 * between two refreshes replace one another, so the slower reader skips frames instead of queueing
 * them.
 */
#include "platform/gst/webrtc/GstReceivedVideoTrack.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

#include "engine/Texture.h"

namespace platform {

void ReceivedPictureMailbox::Put(GstRef<GstSample> sample) {
    // An untaken older picture is dropped after the lock, when `old` ends.
    GstRef<GstSample> old;
    {
        std::lock_guard<std::mutex> lock(Lock);
        old = std::exchange(Latest, std::move(sample));
    }
}

GstRef<GstSample> ReceivedPictureMailbox::Take() {
    std::lock_guard<std::mutex> lock(Lock);
    return std::move(Latest);
}

void GstReceivedVideoTrack::Refresh() {
    if (_disposed) return;
    // The picture is ours now; it goes at the end of this call.
    GstRef<GstSample> sample = _mailbox->Take();
    if (!sample) return;
    GstVideoInfo info;
    // Buffer and caps are borrowed from the sample, so it must outlive their use.
    GstBuffer* buffer = gst_sample_get_buffer(sample.Get());
    GstCaps* caps = gst_sample_get_caps(sample.Get());
    GstMapInfo map;
    // Mapping comes last, so an early return never leaves a mapped buffer behind.
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps) || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    bool announce = false;
    if (!_texture) {
        _texture = engine::Texture::Create(width, height);
        announce = true;
    } else if (_texture->Width() != width || _texture->Height() != height) {
        _texture->Resize(width, height);
        announce = true;
    }
    auto pixels = _texture->MutablePixels();
    const size_t row = static_cast<size_t>(width) * 4;
    // The last row may lack padding: width 3, stride 16 and height 2 need 16 + 12 = 28 bytes, not
    // 32.
    if (map.size >= static_cast<size_t>(stride) * static_cast<size_t>(height - 1) + row) {
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels.data() + row * static_cast<size_t>(y), map.data + static_cast<size_t>(stride) * static_cast<size_t>(y), row);
        _texture->Apply();
    }
    // Unmap while the sample still keeps the buffer alive.
    gst_buffer_unmap(buffer, &map);
    sample.Reset();
    // Runs last, with the picture already released, however long the handler takes.
    if (announce && OnVideoReceived) OnVideoReceived(_texture);
}

}  // namespace platform
