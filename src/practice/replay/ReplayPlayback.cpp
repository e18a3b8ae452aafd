/*
 * Keeps a position in capture time on the stretch the buffer holds and fetches the picture nearest
 * to hand for it. Play, seek and step only change the position or its starting point; Update works
 * out the current position, asks the replay for a picture when it changes, and hands over whatever
 * has arrived. Start must succeed before the rest has an effect.
 */
#include "practice/replay/ReplayPlayback.h"

#include <algorithm>
#include <cmath>

#include "practice/DelayBuffer.h"

namespace practice {

// The new replay is held in a local until it is known to exist, so a failure leaves the earlier
// state intact.
bool ReplayPlayback::Start(DelayBuffer& buffer, double position) {
    auto replay = buffer.OpenReplay();
    if (!replay) return false;
    _replay = std::move(replay);
    _streamCount = buffer.StreamCount();
    _position = position;
    _playing = false;
    _askedTime.reset();
    _shownTime.reset();
    Clamp();
    return true;
}

void ReplayPlayback::Stop() {
    _replay.reset();
    _playing = false;
    _askedTime.reset();
    _shownTime.reset();
}

bool ReplayPlayback::OutOfDate(const DelayBuffer& buffer) const { return _replay && buffer.StreamCount() != _streamCount; }

std::optional<platform::ReplaySpan> ReplayPlayback::Span() const { return _replay ? _replay->Span() : std::nullopt; }

float ReplayPlayback::Fraction() const {
    const auto span = Span();
    // An empty or single-moment span counts as the newest end, which also avoids dividing by zero.
    // For a span of 10 to 40, position 25 gives 0.5.
    if (!span || span->Newest <= span->Oldest) return 1;
    return static_cast<float>(std::clamp((_position - span->Oldest) / (span->Newest - span->Oldest), 0.0, 1.0));
}

void ReplayPlayback::Pause() { _playing = false; }

void ReplayPlayback::Play(double rate, double now) {
    _rate = rate > 0 ? rate : 1;
    _playing = true;
    _playFrom = _position;
    _playStarted = now;
}

void ReplayPlayback::SeekTo(double time, double now) {
    _position = time;
    Clamp();
    // Without a new starting point the next Update would compute the position from the old one and
    // undo the seek.
    if (_playing) {
        _playFrom = _position;
        _playStarted = now;
    }
}

void ReplayPlayback::SeekFraction(float fraction, double now) {
    const auto span = Span();
    if (!span) return;
    SeekTo(span->Oldest + std::clamp(static_cast<double>(fraction), 0.0, 1.0) * (span->Newest - span->Oldest), now);
}

void ReplayPlayback::Step(int pictures) {
    if (!_replay) return;
    _playing = false;
    // With no picture that far away the position stays put, though playing has stopped.
    if (auto time = _replay->PictureTime(_position, pictures)) _position = *time;
}

void ReplayPlayback::Clamp() {
    const auto span = Span();
    if (!span) return;
    // The position never leaves what the buffer holds: the oldest pictures go as new ones come.
    _position = std::clamp(_position, span->Oldest, span->Newest);
}

std::optional<platform::DelayedPicture> ReplayPlayback::Update(double now) {
    if (!_replay) return std::nullopt;
    if (_playing) {
        // Computed from the start, not added up per frame: from 20, three seconds at 0.5 give
        // 21.5.
        _position = _playFrom + (now - _playStarted) * _rate;
        const auto span = Span();
        if (span && _position >= span->Newest) {
            _position = span->Newest;
            _playing = false;
        }
    }
    // Needed while paused too, since the oldest pictures keep going.
    Clamp();
    // Slow playing stays on one picture for several frames; asking again each time would repeat
    // the seek.
    if (const auto time = _replay->PictureTime(_position); time && time != _askedTime) {
        _askedTime = time;
        _replay->Seek(*time);
    }
    auto picture = _replay->TakePicture();
    if (picture) _shownTime = picture->CaptureTime;
    return picture;
}

void ReplayPlayback::WaitForPicture(double timeoutSeconds) {
    if (_replay) _replay->WaitForPicture(timeoutSeconds);
}

// A span implies a replay, so the pointer below is set.
std::shared_ptr<platform::ClipSave> ReplayPlayback::SaveLast(double seconds, const std::string& path) {
    const auto span = Span();
    if (!span) return nullptr;
    // The last picture counts one period itself, so "the last 10 s" holds ten seconds of pictures.
    return _replay->SaveClip(span->Newest - seconds, span->Newest, path);
}

std::shared_ptr<platform::ClipSave> ReplayPlayback::SaveStretch(double from, double to, const std::string& path) {
    if (!_replay) return nullptr;
    return _replay->SaveClip(std::min(from, to), std::max(from, to), path);
}

}  // namespace practice
