#pragma once
// Writes kept H.264 access units as an MP4 clip without coding them again:
//   appsrc (H.264, length-prefixed) ! mp4mux ! filesink
// on a thread of its own. The stored access units are a byte stream; the writer turns each into
// the length-prefixed form MP4 keeps, and the first key picture's parameter sets into the track's
// decoder configuration, itself: h264parse did the same but took half the time of a clip. The file is written under a temporary name in the clip's folder and
// renamed once complete, so a clip that is half written never shows up among the recordings, and
// an existing file is never replaced: a name taken meanwhile gets "_2", "_3", ...

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera/DelayReplay.h"
#include "platform/gst/GstRef.h"

namespace platform {

class GstClipWriter final : public ClipSave {
public:
    // One access unit with the capture time of its picture; the first one is a key picture.
    struct Packet {
        GstRef<GstBuffer> Buffer;
        double Time = 0;
    };

    // Starts writing `packets` (capture order; `width` x `height` pictures) to `path` at once.
    GstClipWriter(std::vector<Packet> packets, int width, int height, int refreshRate, std::string path);
    // Waits for the writing to end.
    ~GstClipWriter() override;

    bool Done() const override { return _done.load(); }
    engine::Result<std::string> Outcome() const override;
    double FirstTime() const override { return _firstTime; }
    double LastTime() const override { return _lastTime; }
    int Pictures() const override { return static_cast<int>(_count); }

    // The name `path` would be stored under when that name is taken: "<stem>_<n><ext>".
    static std::string NumberedPath(const std::string& path, int n);

private:
    // Writing thread.
    engine::Result<std::string> Write();

    std::vector<Packet> _packets;
    int _width;
    int _height;
    int _refreshRate;
    std::string _path;
    double _firstTime = 0;
    double _lastTime = 0;
    std::size_t _count = 0;
    mutable std::mutex _lock;
    engine::Result<std::string> _outcome{engine::Failure("the clip is still being written")};
    std::atomic<bool> _done{false};
    std::thread _thread;
};

}  // namespace platform
