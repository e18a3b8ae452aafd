#include "practice/DelayBuffer.h"

#include <cstdio>
#include <string>

#include "engine/Log.h"

namespace practice {

DelayBuffer::DelayBuffer(platform::DelayCodec& codec, std::size_t budgetBytes, double replaySeconds)
    : _codec(codec), _budget(budgetBytes), _replay(replaySeconds) {}

void DelayBuffer::SetDelay(double seconds) {
    _delay = seconds;
    Clear();
}

void DelayBuffer::SetReplayWindow(double seconds) {
    _replay = seconds;
    Clear();
}

void DelayBuffer::Clear() {
    if (_stream) ++_streamCount;
    _stream.reset();
    _shown.reset();
    _lastPushed.reset();
    _width = _height = 0;
}

void DelayBuffer::Open(int width, int height, int refreshRate) {
    _plan = DelayBudget::Plan(width, height, refreshRate, _delay, _budget, _replay);
    platform::DelayStreamConfig config;
    config.Width = width;
    config.Height = height;
    config.RefreshRate = refreshRate > 0 ? refreshRate : 30;
    config.BitrateKbps = _plan.BitrateKbps;
    config.Quality = _plan.Quality;
    config.StoredWidth = _plan.StoredWidth;
    config.StoredHeight = _plan.StoredHeight;
    config.Preset = _plan.Preset;
    config.FullChroma = _plan.FullChroma;
    // The plan already spends the budget on the longer of the delay and the replay window, so the
    // pictures kept for replay fit it.
    config.KeepSeconds = _replay;
    _stream = _codec.Open(config);
    ++_streamCount;
    _width = width;
    _height = height;
    // Push tries again with every picture, so a coder that comes back is used at once; the cause
    // is told once, not thirty times a second.
    if (!_stream) {
        ReportFailure("The delayed picture cannot be stored: the delay coder did not open");
        return;
    }
    if (!_stream->Failure()) _reportedFailure.clear();
    // Told only for a stream that opened, so a coder that keeps failing does not repeat it with
    // every picture.
    if (_plan.Lowered) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "A delay of %.0f s at %dx%d does not fit %zu MB at full quality; storing it at %dx%d, %d kbit/s",
                      _delay, width, height, _budget / 1000000, _plan.StoredWidth, _plan.StoredHeight, _plan.BitrateKbps);
        engine::Log::Warning(line);
    }
}

void DelayBuffer::ReportFailure(const std::string& reason) {
    if (reason == _reportedFailure) return;
    _reportedFailure = reason;
    engine::Log::Error(reason);
    if (_failureListener) _failureListener(reason);
}

void DelayBuffer::Push(const platform::CameraPicture& picture, int refreshRate) {
    if (!picture.Rgba || picture.Width <= 0 || picture.Height <= 0) return;
    if (_lastPushed && picture.CaptureTime <= *_lastPushed && picture.Width == _width && picture.Height == _height) return;
    if (!_stream || picture.Width != _width || picture.Height != _height) {
        if (_stream) Clear();
        Open(picture.Width, picture.Height, refreshRate);
        if (!_stream) return;
    }
    _lastPushed = picture.CaptureTime;
    _stream->Push(picture);
}

bool DelayBuffer::Update(double now) {
    if (!_stream) return false;
    if (auto failure = _stream->Failure()) ReportFailure("The delayed picture stopped: " + *failure);
    bool changed = false;
    // A picture captured exactly one delay ago is due; the tolerance absorbs rounding of the
    // times (a microsecond is far below any frame period).
    while (auto picture = _stream->TakeDecoded(now - _delay + DueTolerance)) {
        _shown = std::move(*picture);
        changed = true;
    }
    return changed;
}

std::unique_ptr<platform::DelayReplay> DelayBuffer::OpenReplay() {
    if (!_stream || _stream->Failure()) return nullptr;
    return _stream->OpenReplay();
}

void DelayBuffer::WaitUntilEncoded(double timeoutSeconds) {
    // A failed coder would make every wait run to its timeout.
    if (_stream && !_stream->Failure()) _stream->WaitForEncoded(timeoutSeconds);
}

void DelayBuffer::WaitUntilDecoded(double now, double timeoutSeconds) {
    if (!_stream || !_lastPushed || _stream->Failure()) return;
    _stream->WaitForEncoded(timeoutSeconds);
    const double due = now - _delay + DueTolerance;
    // Everything due is decoded once a picture newer than `due`, or the newest pushed one, is.
    const double wanted = std::min(*_lastPushed, due);
    if (auto next = _stream->PeekDecodedTime(); next && *next >= wanted) return;
    _stream->WaitForDecoded(wanted, timeoutSeconds);
}

}  // namespace practice
