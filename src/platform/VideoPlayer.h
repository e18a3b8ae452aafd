#pragma once
// The video player as the app sees it: open a local file or an http(s) address without starting,
// ready-to-play and finished-playing reports, transport (play, pause, stop, seek, loop, rate,
// mute), what is known about the media (time, duration, seekable range, picture size), the
// loudness of its sound, and the decoded picture in an engine texture. Implemented by GstVideoPlayer (gst/player); no library
// header is needed to use it. Show the picture with platform::VideoDisplay.
//
// All calls are made on the main thread, and events reach the listener there too: the owner calls
// Update once per frame, which hands over the newest decoded picture and raises what happened
// since the last call.
//
// The same player makes covers of videos: muted, frame-ready reports on, Play, and on the wanted
// FrameReady report read Texture() and Duration().

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Result.h"
#include "engine/Texture.h"

namespace platform {

enum class VideoPlayerEvent {
    // The media is open and its first picture (if it has one) is decoded; durations and sizes are
    // known from here on. Raised once per Open.
    ReadyToPlay,
    // Playback reached the end; raised every time, also when the loop flag makes it go on.
    FinishedPlaying,
    // A decoded picture was handed to the texture (only while frame-ready reports are on).
    FrameReady,
    // The media failed (missing, not media, network error, broken stream); the log says why and
    // playback stops. Listeners that only need ready and finished ignore it.
    ErrorOccurred,
};

// A span of media time in seconds.
struct MediaTimeRange {
    double Start = 0;
    double End = 0;
    double Length() const { return End - Start; }
    bool operator==(const MediaTimeRange&) const = default;
};

// How loud the sound being played is, for the loudest channel over the last few hundredths of a
// second, as fractions of full scale (0 silence, 1 the loudest a sample can be).
struct AudioLevel {
    float Rms = 0;
    float Peak = 0;
    bool operator==(const AudioLevel&) const = default;
};

class VideoPlayer {
public:
    using Listener = std::function<void(VideoPlayerEvent)>;

    virtual ~VideoPlayer() = default;

    // Opens an absolute file path or an http:// or https:// address and prepares it paused at the
    // start; playback does not begin. Replaces what was open before. Fails at once only for an
    // address of the wrong form; media that cannot be read fails later with ErrorOccurred and no
    // ReadyToPlay.
    virtual engine::Result<void> Open(const std::string& pathOrUrl) = 0;
    // The address given to the last Open (empty when nothing is open).
    virtual const std::string& Source() const = 0;
    // The one listener; replaces the previous one. May be empty.
    virtual void SetListener(Listener listener) = 0;

    // Hands over the newest picture and raises the events since the last call. Once per frame.
    virtual void Update() = 0;

    // True once ReadyToPlay was raised for the open media (the player then has a control
    // interface: the transport calls below act on it).
    virtual bool IsPrepared() const = 0;
    // Starts or resumes; at the end of the media starts again from its beginning. Before the media
    // is ready, playback starts as soon as it is.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Pauses and goes back to the start.
    virtual void Stop() = 0;
    // Closes the media and frees the decoder; the player can Open again.
    virtual void Release() = 0;
    virtual bool IsPlaying() const = 0;

    // The playback position in seconds (0 before ready).
    virtual double CurrentTime() const = 0;
    // The media's length in seconds; negative while unknown (before ready, live streams).
    virtual double Duration() const = 0;
    // The part of the media a seek can reach; empty (0, 0) while unknown.
    virtual MediaTimeRange SeekableRange() const = 0;
    // The picture's size in pixels; 0 for media without a picture and before ready.
    virtual int VideoWidth() const = 0;
    virtual int VideoHeight() const = 0;

    // Moves to `seconds` (clamped to the media) exactly, keeping the play or pause state. Before
    // ready the position is applied when the media becomes ready.
    virtual void Seek(double seconds) = 0;
    virtual bool IsLooping() const = 0;
    virtual void SetLooping(bool loop) = 0;
    // Speed factor, pitch kept. Rates at or below 0 are refused (the old rate stays).
    virtual float PlaybackRate() const = 0;
    virtual void SetPlaybackRate(float rate) = 0;
    virtual bool IsMuted() const = 0;
    virtual void SetMuted(bool muted) = 0;

    // The loudness of what plays now, read each frame (for a level meter). Silence while paused,
    // stopped, muted, at the end, for media without sound, and from players that do not measure it.
    virtual AudioLevel Level() const { return {}; }

    // Raise FrameReady for every decoded picture (off by default).
    virtual void SetFrameReadyEvents(bool on) = 0;
    // Pictures decoded since Open (counted on the decoding side, including ones the main thread
    // never saw because a newer one replaced them).
    virtual std::uint64_t DecodedFrameCount() const = 0;

    // The decoded picture (RGBA). The same texture object for the player's lifetime: it is resized
    // when the media's picture size changes and stays 0 x 0 for media without a picture.
    virtual const std::shared_ptr<engine::Texture>& Texture() const = 0;
};

}  // namespace platform
