#pragma once
// Compressed storage for the delayed camera picture: a stream that takes camera pictures in
// capture order, keeps them encoded, and gives them back decoded in the same order, a few pictures
// ahead of when they are due. The delay buffer of the practice screen (practice/DelayBuffer.h)
// decides what is due; a DelayCodec only stores and codes. Implemented with H.264 through
// GStreamer (gst/GstDelayCodec.h). Push and the taking of decoded pictures never wait for coding.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Camera.h"

namespace platform {

class DelayReplay;

struct DelayStreamConfig {
    int Width = 0;  // size of the pictures pushed and of the pictures given back
    int Height = 0;
    int RefreshRate = 30;
    int BitrateKbps = 4000;  // the most the stream may use (a cap with Quality, else the rate)
    int Quality = 0;         // constant-quality factor (x264 CRF, lower is better); 0: constant rate
    int StoredWidth = 0;  // size the pictures are coded at; 0 means Width x Height
    int StoredHeight = 0;
    int Lookahead = 6;  // decoded pictures kept ready at most
    // Longest distance between key pictures, in seconds: a replay can only start from one.
    double KeyPictureSeconds = 1.0;
    // Stores the colour at full resolution (4:4:4) rather than at a quarter (4:2:0).
    bool FullChroma = false;
    // The encoder's speed preset (x264's names); empty: the codec's own. A codec may take a
    // faster one when the machine does not sustain it.
    std::string Preset;
    // Further x264 settings on top of the preset ("key=value:key=value"), for the encoder's cost
    // per bit where a preset's own choice does not fit the CPU time the coder may take.
    std::string EncoderOptions;
    // Seconds of pictures kept after they were decoded for the delay, for replay (DelayReplay);
    // the oldest kept picture is always a key picture. 0 keeps none.
    double KeepSeconds = 0;
};

// One decoded picture, RGBA at the stream's Width x Height, with the capture time it was pushed
// with.
struct DelayedPicture {
    double CaptureTime = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> Rgba;
};

class DelayStream {
public:
    virtual ~DelayStream() = default;

    // Hands a picture to the encoder; pictures of another size than the stream's are refused.
    // Returns at once; if the encoder falls far behind, the newest pictures are dropped.
    virtual bool Push(const CameraPicture& picture) = 0;
    // The oldest decoded picture not yet taken, if its capture time is at most `latest`.
    virtual std::optional<DelayedPicture> TakeDecoded(double latest) = 0;
    // Capture time of the oldest decoded picture waiting to be taken.
    virtual std::optional<double> PeekDecodedTime() const = 0;
    // Waits until every pushed picture has been encoded, or the timeout passes; for runs under a
    // manual clock, so that pushing faster than real time drops nothing.
    virtual bool WaitForEncoded(double timeoutSeconds) = 0;
    // Waits until a picture with a capture time of at least `captureTime` has been decoded, or the
    // timeout passes; for runs under a manual clock, where time moves faster than coding.
    virtual bool WaitForDecoded(double captureTime, double timeoutSeconds) = 0;

    // Opens a look back into the pictures kept (KeepSeconds); null when the stream keeps none or
    // cannot replay.
    virtual std::unique_ptr<DelayReplay> OpenReplay() = 0;

    // Encoded bytes held (pictures pushed and not yet decoded, and those kept for replay).
    virtual std::size_t StoredBytes() const = 0;
    // Encoded bytes produced since the stream opened.
    virtual std::uint64_t EncodedBytes() const = 0;
    // Pictures the encoder dropped because it fell behind.
    virtual std::uint64_t DroppedPictures() const = 0;
    // The longest distance between two key pictures coded so far, in seconds of capture time
    // (0 before the second one).
    virtual double LongestKeyInterval() const = 0;
    // The bit rate cap in force now: the configured one, or lower once the encoder came close to
    // falling behind and the stream stepped its rate down.
    virtual int BitrateKbps() const = 0;
    // Set once the coding pipeline reported an error; the text says what happened.
    virtual std::optional<std::string> Failure() = 0;
};

class DelayCodec {
public:
    virtual ~DelayCodec() = default;
    virtual std::unique_ptr<DelayStream> Open(const DelayStreamConfig& config) = 0;
};

}  // namespace platform
