#pragma once
// The queue of the delayed camera picture. Camera pictures go in with their capture time; the
// picture shown is the newest one at least the chosen delay old, so the delay the user chose is what
// is shown however the capture steps are timed. Pictures are kept compressed (platform DelayCodec)
// within a memory budget, at the rate the budget allows for the longer of the delay and the replay
// window (practice/DelayBudget.h); a delay that would not fit at the target quality is stored at a
// lower rate or size, with a warning in the log. Main thread only; coding runs on the codec's threads.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Camera.h"
#include "platform/camera/DelayCodec.h"
#include "platform/camera/DelayReplay.h"
#include "practice/DelayBudget.h"

namespace practice {

class DelayBuffer {
public:
    static constexpr std::size_t DefaultBudgetBytes = 512u * 1000u * 1000u;
    static constexpr double DueTolerance = 1e-6;

    DelayBuffer(platform::DelayCodec& codec, std::size_t budgetBytes = DefaultBudgetBytes,
                double replaySeconds = DelayBudget::DefaultReplaySeconds);

    // Sets the delay and empties the buffer; the next Push plans the stream afresh.
    void SetDelay(double seconds);
    double Delay() const { return _delay; }
    // Sets the seconds of pictures kept for replay; like a new delay it empties the buffer.
    void SetReplayWindow(double seconds);
    double ReplayWindow() const { return _replay; }
    // Drops every stored picture and the shown one; the next Push starts a new stream.
    void Clear();
    bool Empty() const { return !_stream; }

    // Hands over a camera picture; a picture not newer than the last one is ignored. A picture of
    // another size starts a new stream.
    void Push(const platform::CameraPicture& picture, int refreshRate);
    // Takes the newest picture captured at or before now - Delay(); true when the shown picture
    // changed.
    bool Update(double now);
    // The picture shown, or null before one was due.
    const platform::DelayedPicture* Shown() const { return _shown ? &*_shown : nullptr; }

    // For runs under a manual clock, where time moves faster than coding: waits (at most
    // `timeoutSeconds`) until every pushed picture due at `now` has been decoded.
    void WaitUntilDecoded(double now, double timeoutSeconds);
    // Also for manual-clock runs: waits until the coder has taken every pushed picture, so that a
    // push faster than real time drops nothing.
    void WaitUntilEncoded(double timeoutSeconds);

    // Opens a look back into the pictures kept for replay: the last ReplayWindow() seconds (and
    // all of the delay); null before a stream runs or when the coder cannot replay. The replay
    // keeps reading the stream it was opened on: a new delay or picture size ends what it sees.
    std::unique_ptr<platform::DelayReplay> OpenReplay();
    // Changes with every new stream; a replay opened on an older stream is out of date.
    std::uint64_t StreamCount() const { return _streamCount; }

    std::size_t StoredBytes() const { return _stream ? _stream->StoredBytes() : 0; }
    std::uint64_t EncodedBytes() const { return _stream ? _stream->EncodedBytes() : 0; }
    const DelayPlan& Plan() const { return _plan; }
    int Width() const { return _width; }
    int Height() const { return _height; }

    // Hears, from Push and Update, that the delayed picture cannot be shown: the coder did not open
    // or its stream stopped. Each cause is logged and reported once, not with every picture; once a
    // stream opens and works again, a later failure is reported again.
    void SetFailureListener(std::function<void(const std::string& reason)> listener) { _failureListener = std::move(listener); }

private:
    void Open(int width, int height, int refreshRate);
    void ReportFailure(const std::string& reason);

    platform::DelayCodec& _codec;
    std::size_t _budget;
    double _replay;
    double _delay = 10;
    std::unique_ptr<platform::DelayStream> _stream;
    DelayPlan _plan;
    int _width = 0;
    int _height = 0;
    std::optional<double> _lastPushed;
    std::uint64_t _streamCount = 0;
    std::optional<platform::DelayedPicture> _shown;
    std::string _reportedFailure;  // the cause last reported; empty while the coder works
    std::function<void(const std::string&)> _failureListener;
};

}  // namespace practice
