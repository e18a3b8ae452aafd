#pragma once
// Replay of the delayed picture: a position on the stretch of pictures the delay buffer still
// holds, paused, dragged along the timeline, played forwards slowly or stepped picture by picture,
// and the picture at that position, decoded off the main thread. The live picture and the buffer
// keep running meanwhile. Main thread only; it knows nothing of the screen (ReplayControl shows it).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/camera/DelayReplay.h"

namespace practice {

class DelayBuffer;

class ReplayPlayback {
public:
    // The speeds replay plays at, slowest first.
    static constexpr double Rates[] = {0.25, 0.5, 1.0};

    // Starts paused at `position` (the capture time of the delayed picture shown). False when the
    // buffer has no stream or cannot replay; then nothing changes.
    bool Start(DelayBuffer& buffer, double position);
    // Ends the replay; its decoder goes, the buffer goes on.
    void Stop();
    bool Active() const { return _replay != nullptr; }
    // The buffer started a new stream (a new delay or camera) since Start: what was replayed is gone.
    bool OutOfDate(const DelayBuffer& buffer) const;

    // What the buffer still holds, from the oldest kept picture to the newest.
    std::optional<platform::ReplaySpan> Span() const;
    double Position() const { return _position; }
    // Where the position sits on the span, 0 (oldest) to 1 (newest).
    float Fraction() const;

    bool Playing() const { return _playing; }
    double Rate() const { return _rate; }
    void Pause();
    // Plays forwards from the position at `rate` times real speed, counted from `now`.
    void Play(double rate, double now);
    // Moves the position (clamped to what is held); a playing replay goes on from there.
    void SeekTo(double time, double now);
    void SeekFraction(float fraction, double now);
    // Pauses and moves by `pictures` kept pictures (negative: back).
    void Step(int pictures);

    // Each frame: moves a playing position on (it stops at the newest picture), keeps the position
    // within what is held, asks for its picture when it is another one, and gives back a picture
    // that arrived since the last call.
    std::optional<platform::DelayedPicture> Update(double now);
    // For runs under a manual clock: waits until the picture asked for has arrived.
    void WaitForPicture(double timeoutSeconds);
    // The capture time of the picture last shown, if any.
    std::optional<double> ShownTime() const { return _shownTime; }

    // Saves the last `seconds` before the newest picture, or the stretch between two times, as an
    // MP4 at `path` (see DelayReplay::SaveClip).
    std::shared_ptr<platform::ClipSave> SaveLast(double seconds, const std::string& path);
    std::shared_ptr<platform::ClipSave> SaveStretch(double from, double to, const std::string& path);

private:
    void Clamp();

    std::unique_ptr<platform::DelayReplay> _replay;
    std::uint64_t _streamCount = 0;
    double _position = 0;
    bool _playing = false;
    double _rate = 1;
    double _playFrom = 0;     // the position when playing started
    double _playStarted = 0;  // the clock then
    std::optional<double> _askedTime;  // the kept picture last asked for
    std::optional<double> _shownTime;
};

}  // namespace practice
