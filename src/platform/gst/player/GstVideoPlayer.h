#pragma once
// The video player on GStreamer: a playbin whose video goes to an RGBA appsink and whose audio
// goes through scaletempo (pitch kept at other rates) and a level element (the loudness a meter
// shows) to the desktop's audio output, or to a fakesink that keeps the clock when there is no
// sound device (headless runs, tests).
//
// Implements: platform::VideoPlayer. Not: subtitles, track selection, reverse playback.
//
// Threads: the appsink callbacks run on GStreamer's streaming thread and only put the newest
// sample into a one-sample mailbox (a short lock around a pointer swap; an untaken older sample
// is dropped), so decoding never waits for the main thread. The bus has no watch: Update, on the
// main thread, pops its messages, so every event reaches the listener on the main thread, and
// the level element's reports are read there too.
// playbin's source-setup runs on whichever thread builds the source and only hands it the
// certificate database, which does not change once made.

#include <memory>
#include <optional>
#include <string>

#include "platform/VideoPlayer.h"
#include "platform/gst/GstRef.h"

typedef struct _GObject GObject;

namespace platform {

class GstVideoPlayer final : public VideoPlayer {
public:
    enum class AudioOutput {
        Desktop,  // autoaudiosink: the desktop's sound
        Silent,   // fakesink synchronised to the clock: same timing, no device needed
    };
    struct Options {
        AudioOutput Audio = AudioOutput::Desktop;
        // PEM file of the certificate authority that https addresses are checked against (the
        // local service's CA). Empty: the system's authorities.
        std::string CaFile;
        // Shown in log lines.
        std::string Name = "video player";
    };

    // When the main thread handed over the newest picture, and when the appsink received it, in
    // seconds of the steady clock (for latency measurements).
    struct FrameTiming {
        double ReceivedAt = 0;
        double HandedOverAt = 0;
        std::uint64_t Handovers = 0;
    };

    GstVideoPlayer();
    explicit GstVideoPlayer(Options options);
    ~GstVideoPlayer() override;
    GstVideoPlayer(const GstVideoPlayer&) = delete;
    GstVideoPlayer& operator=(const GstVideoPlayer&) = delete;

    engine::Result<void> Open(const std::string& pathOrUrl) override;
    const std::string& Source() const override { return _source; }
    void SetListener(Listener listener) override { _listener = std::move(listener); }
    void Update() override;

    bool IsPrepared() const override { return _prepared; }
    void Play() override;
    void Pause() override;
    void Stop() override;
    void Release() override;
    bool IsPlaying() const override;

    double CurrentTime() const override;
    double Duration() const override { return _duration; }
    MediaTimeRange SeekableRange() const override { return _seekable; }
    int VideoWidth() const override { return _texture->Width(); }
    int VideoHeight() const override { return _texture->Height(); }

    void Seek(double seconds) override;
    bool IsLooping() const override { return _loop; }
    void SetLooping(bool loop) override { _loop = loop; }
    float PlaybackRate() const override { return _rate; }
    void SetPlaybackRate(float rate) override;
    bool IsMuted() const override { return _muted; }
    void SetMuted(bool muted) override;
    AudioLevel Level() const override;

    void SetFrameReadyEvents(bool on) override { _frameEvents = on; }
    std::uint64_t DecodedFrameCount() const override;

    const std::shared_ptr<engine::Texture>& Texture() const override { return _texture; }

    const FrameTiming& LastFrameTiming() const { return _timing; }
    // Whether the last media failed (the log line says why).
    bool HasFailed() const { return _failed; }
    // The file:// or http(s):// address handed to GStreamer for a path or URL; nullopt when the
    // text is neither an absolute path nor an http(s) address.
    static std::optional<std::string> ToUri(const std::string& pathOrUrl);

    struct Mailbox;

private:
    void HandleMessage(GstMessage* message);
    void OnPrepared();
    void TakeFrame();
    // A flushing, accurate seek at the current rate; false when GStreamer refused it.
    bool SeekTo(double seconds);
    void ReadDurationAndRange();
    void Fail(const std::string& reason);
    void Raise(VideoPlayerEvent event);
    void ReadLevel(GstMessage* message);

    Options _options;
    std::string _source;
    Listener _listener;
    std::shared_ptr<engine::Texture> _texture;
    std::shared_ptr<Mailbox> _mailbox;  // shared with the appsink callbacks

    GstRef<GstElement> _pipeline;  // the playbin; set to NULL and dropped by Release
    GstRef<GstBus> _bus;           // the playbin's bus
    GObject* _tlsDatabase = nullptr;  // owned GTlsDatabase of Options::CaFile, made at the first https Open
    GstElement* _levelElement = nullptr;  // owned by the pipeline; only compared with messages' sources

    bool _prepared = false;
    bool _wantPlaying = false;
    bool _atEnd = false;
    bool _failed = false;
    bool _seeking = false;
    std::optional<double> _pendingSeek;
    double _position = 0;
    double _duration = -1;
    MediaTimeRange _seekable;
    bool _loop = false;
    float _rate = 1;
    bool _muted = false;
    bool _frameEvents = false;
    std::uint64_t _reportedFrames = 0;
    FrameTiming _timing;
    AudioLevel _level;     // the level element's last report
    double _levelAt = -1;  // when it was read, steady-clock seconds
};

}  // namespace platform
