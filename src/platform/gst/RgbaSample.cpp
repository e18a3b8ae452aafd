/*
 * Maps a sample's buffer for reading and copies its first plane, four bytes a pixel, into a new
 * array that outlives the sample.
 */
#include "platform/gst/RgbaSample.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

namespace platform {

std::optional<RgbaSamplePicture> CopyRgbaSample(GstSample* sample) {
    // Both getters only lend their pointers, so nothing is unreffed here.
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    GstCaps* caps = sample ? gst_sample_get_caps(sample) : nullptr;
    GstVideoInfo info;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps)) return std::nullopt;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) return std::nullopt;
    RgbaSamplePicture picture;
    picture.Width = GST_VIDEO_FRAME_WIDTH(&frame);
    picture.Height = GST_VIDEO_FRAME_HEIGHT(&frame);
    // Taken from the mapped frame because a buffer's video meta can override the layout its caps
    // imply.
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const auto* src = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const std::size_t row = static_cast<std::size_t>(picture.Width) * 4;
    picture.Pixels = std::make_shared<std::vector<std::uint8_t>>(row * static_cast<std::size_t>(picture.Height));
    // At width 1918 a row is 7672 bytes; with a stride of 7680, 8 padding bytes are skipped each
    // time.
    for (int y = 0; y < picture.Height; ++y)
        std::memcpy(picture.Pixels->data() + static_cast<std::size_t>(y) * row, src + static_cast<std::size_t>(y) * stride, row);
    gst_video_frame_unmap(&frame);
    return picture;
}

}  // namespace platform
