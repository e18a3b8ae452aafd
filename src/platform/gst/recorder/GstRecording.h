#pragma once
// One recording on GStreamer, from its first picture to its closed file:
//   appsrc ! videoconvert ! videoscale ! video/x-raw,format=I420 ! x264enc ! mp4mux ! filesink
// with the sound (microphone or test tone) through audioconvert ! audioresample ! AAC into the same
// mp4mux. mp4mux writes fragments of half a second, so a recording whose process dies keeps what was
// written. The pipeline is built at the first picture, whose size it takes; later pictures of
// another size are letterboxed into it.
//
// Threads: Push, Stop and CheckFinishTimeout run on the main thread and never wait: a picture is
// dropped (counted, logged) when the encoder has MaxQueuedFrames waiting. Encoding and writing run
// on GStreamer's threads. End of stream and errors are seen by a bus sync handler on the thread that
// posts them, which asks GStreamer's call-async thread to take the pipeline down and close the file;
// the notifications for the main thread go into a locked mailbox read by the recorder's Update.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/RecordingFile.h"
#include "platform/gst/GstRef.h"
#include "platform/gst/recorder/GstRecorderOptions.h"

namespace platform {

class GstRecording : public std::enable_shared_from_this<GstRecording> {
public:
    enum class Notice { BeginFinalFileWriting, CompletedFileWriting };

    // Notifications waiting for the main thread, filled from any thread.
    class Mailbox {
    public:
        using Item = std::pair<Notice, std::shared_ptr<RecordingFile>>;
        void Post(Notice notice, std::shared_ptr<RecordingFile> file) {
            std::lock_guard guard(_lock);
            _items.emplace_back(notice, std::move(file));
        }
        std::vector<Item> Take() {
            std::lock_guard guard(_lock);
            return std::exchange(_items, {});
        }

    private:
        std::mutex _lock;
        std::vector<Item> _items;
    };

    struct Settings {
        bool RealTime = true;
        int FrameRate = 30;
        RecorderAudio Audio = RecorderAudio::None;
        int MaxQueuedFrames = 8;
        std::string ExtraVideoFilter;
    };

    // `file` names a file that exists (reserved, empty). Times passed to the calls below are the main
    // thread's steady clock in seconds.
    GstRecording(Settings settings, std::shared_ptr<RecordingFile> file, std::shared_ptr<Mailbox> mailbox);
    ~GstRecording();
    GstRecording(const GstRecording&) = delete;
    GstRecording& operator=(const GstRecording&) = delete;

    // Main thread. Whether a picture arriving at `now` is taken: false when not recording, when it comes
    // sooner than the frame rate allows in real-time mode (left out, not a drop) or when the encoder
    // is behind (a drop: counted and logged).
    bool Accepts(double now);
    // Hands one accepted picture (packed RGBA, ownership of `buffer` passes here) to the encoder.
    void Push(GstBuffer* buffer, int width, int height, double now);
    // Ends the recording; see Recorder::Stop. `notify` false: no notifications for this file.
    void Stop(bool skipPendingFrames, bool notify);
    // Ends a stopped recording whose file is still not complete `timeout` seconds after the stop.
    void CheckFinishTimeout(double now, double timeout);

    bool IsRecording() const { return _state.load() == State::Recording; }
    bool IsFinished() const { return _file->IsFileReady(); }
    const std::shared_ptr<RecordingFile>& File() const { return _file; }
    std::uint64_t RecordedFrames() const { return _recorded.load(); }
    std::uint64_t DroppedFrames() const { return _dropped.load(); }

    // Called when the owner goes away while the file is still being written: keeps this recording
    // alive until its file is complete.
    void Abandon();

    // GStreamer callbacks (on the thread named at each).
    void OnBusMessage(GstMessage* message);  // the thread that posted the message
    void FinishOnGstThread();                 // GStreamer's call-async thread
    bool SkippingPictures() const { return _skipping.load(); }

private:
    enum class State { Recording, Stopping, Finished };

    bool Build(int width, int height);
    void StopSources();
    void ScheduleFinish(const std::string& error);
    void SendBeginOnce();
    // Marks the file ready (once) and posts the completed notification. With an error, says whether
    // the file holds anything (an empty file is removed) unless `describeFile` is false.
    void Report(std::string error, bool describeFile = true);

    const Settings _settings;
    const std::shared_ptr<RecordingFile> _file;
    const std::shared_ptr<Mailbox> _mailbox;

    GstRef<GstElement> _pipeline;  // built at the first picture
    GstElement* _appsrc = nullptr;    // borrowed from _pipeline
    GstElement* _audioSource = nullptr;  // borrowed from _pipeline; null without sound
    GstRef<GstBus> _bus;              // _pipeline's bus

    std::atomic<State> _state{State::Recording};
    std::atomic<bool> _notify{true};
    std::atomic<bool> _beginSent{false};
    std::atomic<bool> _finishScheduled{false};
    std::atomic<bool> _reported{false};
    std::atomic<bool> _skipping{false};
    std::mutex _errorLock;
    std::string _error;  // the first error GStreamer reported

    std::atomic<std::uint64_t> _recorded{0};
    std::atomic<std::uint64_t> _dropped{0};
    std::uint64_t _droppedLogged = 0;
    double _lastDropLog = -1;
    double _nextDue = -1;  // when the next picture is due in real-time mode
    double _firstPicture = -1;
    double _stopTime = -1;
    std::uint64_t _lastPts = 0;
    bool _hasPts = false;
    int _width = 0;   // the size of the pictures appsrc is told about
    int _height = 0;
};

}  // namespace platform
