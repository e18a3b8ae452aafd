#pragma once
// H.264 storage for delayed camera pictures through GStreamer. Implements platform::DelayCodec:
//   encoder: appsrc (RGBA) ! videoconvert (4:4:4) [! videoscale] ! x264enc (zerolatency,
//            constant quality under a rate cap) ! appsink
//   decoder: appsrc (H.264) ! avdec_h264 ! videoconvert [! videoscale] ! appsink (RGBA)
// Encoded access units wait in memory between the two. A feeder thread moves them into the decoder
// only while fewer than `Lookahead` decoded pictures are waiting, so the decoder runs just ahead of
// what is due and the stored stream is what holds the delay.

#include <memory>

#include "platform/camera/DelayCodec.h"

namespace platform {

class GstDelayCodec final : public DelayCodec {
public:
    // `speedPreset` is x264's preset name ("ultrafast", "superfast", "veryfast", ...).
    explicit GstDelayCodec(std::string speedPreset = "superfast");
    std::unique_ptr<DelayStream> Open(const DelayStreamConfig& config) override;

private:
    std::string _speedPreset;
};

}  // namespace platform
