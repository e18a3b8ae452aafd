#pragma once
// H.264 storage for delayed camera pictures through GStreamer. Implements platform::DelayCodec:
//   encoder: RGBA converted to 4:2:0 or 4:4:4 on the stream's converter thread (YuvConversion) !
//            appsrc [! videoscale] ! x264enc (zerolatency, constant quality under a rate cap, a key
//            picture every second) ! appsink
//   decoder: appsrc (H.264) ! avdec_h264 [! videoscale] ! appsink (YUV), converted to RGBA on the
//            decoder's streaming thread into arrays that are used again
// Encoded access units wait in memory between the two. A feeder thread moves them into the decoder
// only while fewer than `Lookahead` decoded pictures are waiting, so the decoder runs just ahead of
// what is due and the stored stream is what holds the delay.

#include <memory>
#include <string>

#include "platform/camera/DelayCodec.h"

namespace platform {

class GstDelayCodec final : public DelayCodec {
public:
    // StepDown: a stream whose encoder comes close to falling behind lowers its rate at once and
    // the codec opens the next streams with the next faster preset. Pinned: neither, each stream
    // runs the preset it asks for (DelayStreamConfig::Preset, else `speedPreset`), so that
    // results do not depend on the machine's load (tests, benchmarks).
    enum class PresetChoice { StepDown, Pinned };
    struct Load;

    // `speedPreset` is x264's preset name ("ultrafast", "superfast", "veryfast", ...).
    explicit GstDelayCodec(std::string speedPreset = "superfast", PresetChoice choice = PresetChoice::StepDown);
    ~GstDelayCodec() override;
    std::unique_ptr<DelayStream> Open(const DelayStreamConfig& config) override;
    // The preset the next stream opens with.
    std::string Preset() const;

private:
    std::shared_ptr<Load> _load;
};

}  // namespace platform
