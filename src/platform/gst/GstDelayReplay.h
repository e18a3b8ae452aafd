#pragma once
// The look back into a GStreamer delay stream's kept pictures (platform::DelayReplay). A picture
// asked for is decoded on the replay's own thread by a decoder of its own,
//   appsrc (H.264) ! avdec_h264 ! videoconvert [! videoscale] ! appsink (YUV)
// fed from the key picture at or before it (or, moving forwards, from the picture decoded last),
// and converted to RGBA there; the last few pictures shown are kept converted, so going back and
// forth between them decodes nothing. Clips are remuxed by GstClipWriter.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/camera/DelayReplay.h"
#include "platform/gst/GstRef.h"

namespace platform {

namespace delaycoding {
struct Shared;
}

class GstDelayReplay final : public DelayReplay {
public:
    // `shared` is the stream's state; the replay keeps it (and the kept packets) alive.
    GstDelayReplay(std::shared_ptr<delaycoding::Shared> shared, const DelayStreamConfig& config);
    ~GstDelayReplay() override;

    std::optional<ReplaySpan> Span() const override;
    std::optional<double> PictureTime(double time, int steps) const override;
    void Seek(double time) override;
    std::optional<DelayedPicture> TakePicture() override;
    bool WaitForPicture(double timeoutSeconds) override;
    std::shared_ptr<ClipSave> SaveClip(double from, double to, const std::string& path) override;

    // Pictures kept converted around the position.
    static constexpr std::size_t CachedPictures = 8;

private:
    // Replay thread: answers the latest ask until the replay ends.
    void Run();
    // Replay thread: the picture of kept packet `number`, decoded; null when it cannot be.
    std::optional<DelayedPicture> Decode(std::uint64_t number);
    bool Build();

    std::shared_ptr<delaycoding::Shared> _shared;
    DelayStreamConfig _config;
    GstRef<GstElement> _pipeline;
    GstRef<GstElement> _source;
    GstRef<GstElement> _sink;
    std::thread _thread;

    // Guarded by _lock: the asks from the main thread and the answers of the replay thread.
    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::optional<double> _asked;     // the latest ask not yet started
    std::uint64_t _askCount = 0;      // asks made
    std::uint64_t _answerCount = 0;   // asks answered (or replaced by a later one)
    std::optional<DelayedPicture> _answer;
    bool _answerNew = false;
    bool _stopping = false;

    // Replay thread only (the pipeline's members above too, once the thread runs).
    std::optional<std::uint64_t> _lastDecoded;  // number of the packet the decoder had last
    std::deque<std::pair<std::uint64_t, DelayedPicture>> _cache;
};

}  // namespace platform
