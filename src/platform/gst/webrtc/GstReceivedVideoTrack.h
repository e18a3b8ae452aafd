#pragma once
// A received video track: the appsink of the connection's decoding branch leaves its newest
// picture in a mailbox (GStreamer's streaming thread, a short lock around a pointer swap); Refresh,
// on the main thread, copies it into the texture and raises OnVideoReceived on the first picture
// and on size changes.

#include <memory>
#include <mutex>
#include <string>

#include "platform/WebRtc.h"
#include "platform/gst/GstRef.h"

namespace platform {

// The one-picture mailbox between the appsink and the main thread.
struct ReceivedPictureMailbox {
    std::mutex Lock;
    GstRef<GstSample> Latest;
    void Put(GstRef<GstSample> sample);
    GstRef<GstSample> Take();  // may be empty
};

class GstReceivedVideoTrack final : public VideoStreamTrack {
public:
    GstReceivedVideoTrack(std::string id, std::shared_ptr<ReceivedPictureMailbox> mailbox)
        : _id(std::move(id)), _mailbox(std::move(mailbox)) {}

    const std::string& Id() const override { return _id; }
    void Dispose() override { _disposed = true; }
    bool IsDisposed() const override { return _disposed; }
    std::shared_ptr<engine::Texture> Texture() const override { return _texture; }

    // Main thread, once per frame.
    void Refresh();

private:
    std::string _id;
    std::shared_ptr<ReceivedPictureMailbox> _mailbox;
    std::shared_ptr<engine::Texture> _texture;
    bool _disposed = false;
};

}  // namespace platform
