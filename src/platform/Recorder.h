#pragma once
// What the practice screen asks of a recording component: a real-time mode and a frame rate, start
// and stop, and two notifications about the file (its final writing begins; it is complete). The
// camera recorder (CameraRecorder.h) and the screen recorder (ScreenRecorder.h) add where their
// pictures come from. Implemented with GStreamer in gst/recorder; no library header is needed here.
//
// Every call is made on the main thread. Notifications are delivered by Update, once per frame, on
// the main thread; the encoding and the file writing run in the background and never make a call
// here wait for them.

#include <cstdint>
#include <memory>

#include "engine/Event.h"
#include "engine/Result.h"
#include "platform/RecordingFile.h"

namespace platform {

class Recorder {
public:
    using FileEvent = engine::Event<const std::shared_ptr<RecordingFile>&>;

    virtual ~Recorder() = default;

    // Real-time mode: pictures are stamped with the time they arrive, at most FrameRate() of them a
    // second (faster ones are left out), and the microphone is recorded with them. Otherwise every
    // picture becomes one frame of 1 / FrameRate() seconds, whatever time passed, and there is no sound.
    // Both take effect at the next Start.
    virtual void SetRealTime(bool realTime) = 0;
    virtual bool IsRealTime() const = 0;
    // Frames per second; values below 1 mean 30.
    virtual void SetFrameRate(int framesPerSecond) = 0;
    virtual int FrameRate() const = 0;

    // Starts a new recording file in the recording folder. Fails with a sentence fit for a toast when
    // the folder cannot be made or written, when a recording is already running, or when the recorder
    // has nothing to record; then no notification follows.
    virtual engine::Result<void> Start() = 0;
    // Ends the running recording (nothing happens when none runs). skipPendingFrames: pictures still
    // waiting for the encoder are left out instead of encoded. ignorePendingFileWrites: the caller does
    // not wait for the file: it is still finished in the background, but neither notification comes.
    // Otherwise OnBeginFinalFileWriting arrives at the next Update and OnCompletedFileWriting once the
    // file is complete.
    virtual void Stop(bool skipPendingFrames, bool ignorePendingFileWrites) = 0;
    // True from Start until Stop, or until a failure (a full disk) ended the recording by itself; such
    // an ending sends both notifications too, with the file's Error() set.
    virtual bool IsRecording() const = 0;

    // Once per frame on the main thread: delivers the notifications that are due (the camera recorder
    // also takes its capture's new picture here).
    virtual void Update() = 0;

    virtual FileEvent& OnBeginFinalFileWriting() = 0;
    virtual FileEvent& OnCompletedFileWriting() = 0;

    // The running or last recording's file; null before the first Start.
    virtual std::shared_ptr<RecordingFile> CurrentFile() const = 0;
    // Pictures of the current or last recording handed to the encoder, and those dropped because it
    // was behind (each drop is also logged as a warning).
    virtual std::uint64_t RecordedFrames() const = 0;
    virtual std::uint64_t DroppedFrames() const = 0;
};

}  // namespace platform
