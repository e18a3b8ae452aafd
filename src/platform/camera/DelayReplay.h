#pragma once
// A look back into the pictures a delay stream keeps: which stretch of capture times is still
// held, the picture at any moment of it decoded off the main thread, and a clip of it saved as an
// MP4 from the stored packets without coding them again. Made by DelayStream::OpenReplay; it
// keeps the stored pictures it reads alive, so it may outlive its stream.

#include <memory>
#include <optional>
#include <string>

#include "engine/Result.h"
#include "platform/camera/DelayCodec.h"

namespace platform {

// The capture times of the oldest and the newest picture still held.
struct ReplaySpan {
    double Oldest = 0;
    double Newest = 0;
};

// One clip being written. Polled from the main thread; the writing runs on a thread of its own.
class ClipSave {
public:
    virtual ~ClipSave() = default;
    virtual bool Done() const = 0;
    // Once Done: the clip's final path, or why it could not be written (nothing is left behind).
    virtual engine::Result<std::string> Outcome() const = 0;
    // Once Done and written: the capture times of its first and last pictures and their count.
    virtual double FirstTime() const = 0;
    virtual double LastTime() const = 0;
    virtual int Pictures() const = 0;
};

class DelayReplay {
public:
    virtual ~DelayReplay() = default;

    // The stretch still held, or nullopt before the first picture was stored.
    virtual std::optional<ReplaySpan> Span() const = 0;
    // The capture time of the kept picture `steps` pictures after (or before, when negative) the
    // newest one at or before `time`, within what is held.
    virtual std::optional<double> PictureTime(double time, int steps = 0) const = 0;
    // Asks for the picture at `time`: the newest kept one at or before it (or the oldest kept one).
    // Returns at once; a later ask replaces one not yet started.
    virtual void Seek(double time) = 0;
    // The picture of the latest finished ask, if it changed since the last call.
    virtual std::optional<DelayedPicture> TakePicture() = 0;
    // Waits until the latest ask has been answered, at most `timeoutSeconds`; for tests and runs
    // under a manual clock.
    virtual bool WaitForPicture(double timeoutSeconds) = 0;

    // Writes the pictures from the key picture at or before `from` to the one at or before `to`
    // as an MP4 at `path`: under a temporary name in the same folder first, renamed to `path` once
    // complete. A name taken meanwhile gets "_2", "_3", ... before the extension.
    virtual std::shared_ptr<ClipSave> SaveClip(double from, double to, const std::string& path) = 0;
};

}  // namespace platform
