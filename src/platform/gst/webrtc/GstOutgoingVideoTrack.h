#pragma once
// An outgoing video track: a bin (appsrc, conversion, optional vertical flip, VP8 encoder and
// payloader, or H.264 ones) that a peer connection links to its webrtcbin; Feed, on the main thread, pushes each
// new picture of the capture into the appsrc.

#include <memory>
#include <string>

#include "platform/WebRtc.h"
#include "platform/gst/GstRef.h"
#include "platform/gst/webrtc/GstWebRtc.h"

namespace platform {

class GstOutgoingVideoTrack final : public MediaStreamTrack {
public:
    // Fails (returns null) when the encoding bin cannot be built.
    static std::shared_ptr<GstOutgoingVideoTrack> Create(CameraCapture& capture, bool flipVertically,
                                                         GstVideoCodec codec);
    ~GstOutgoingVideoTrack() override;

    TrackKind Kind() const override { return TrackKind::Video; }
    const std::string& Id() const override { return _id; }
    void Dispose() override;
    bool IsDisposed() const override { return _disposed; }

    // The bin with one ghost src pad; the connection adds it to its pipeline (taking a reference).
    GstElement* Bin() const { return _bin.Get(); }
    // Marks the bin as linked; from now on Feed pushes pictures.
    void Attached() { _attached = true; }
    // Main thread, once per frame: updates the capture and pushes a new picture.
    void Feed(std::uint64_t frame, double now);

private:
    GstOutgoingVideoTrack() = default;
    void Push();

    std::string _id;
    CameraCapture* _capture = nullptr;
    GstRef<GstElement> _bin;
    GstRef<GstElement> _appsrc;  // ends before _bin
    int _width = 0;
    int _height = 0;
    bool _attached = false;
    bool _disposed = false;
};

}  // namespace platform
