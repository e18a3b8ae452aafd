#pragma once
// A running GStreamer capture: a source element (a camera device's, or any source for tests),
// a capsfilter asking for the chosen size and rate, a JPEG decoder when the device sends MJPEG,
// conversion to RGBA and an appsink. Implements platform::CameraCapture; does not choose the caps
// (GstCamera does) and does not scale: a device that delivers another size is reported as such.
//
// Threads: the appsink's new-sample callback runs on GStreamer's streaming thread and only copies
// the picture into a one-picture mailbox (a short lock around a pointer swap, never waiting for the
// main thread; older pictures are dropped). Update, on the main thread, takes the newest picture
// and reads the bus for errors and end of stream.

#include <memory>
#include <string>

#include "platform/Camera.h"
#include "platform/gst/GstRef.h"

namespace platform {

class GstCameraCapture final : public CameraCapture {
public:
    // What the capsfilter asks of the source.
    struct Request {
        int Width = 0;        // 0: any
        int Height = 0;       // 0: any
        int RefreshRate = 0;  // 0: any
        bool Jpeg = false;    // the source sends image/jpeg
    };

    // Takes ownership of `source` (a floating or owned reference) and starts the pipeline. `name`
    // is used in log lines. Fails when the pipeline cannot be built or refuses to start.
    static CameraOpenResult Start(GstElement* source, const Request& request,
                                                                const std::string& name);
    // The same path with a source made from a gst-launch description such as
    // "videotestsrc is-live=true", for tests and tools.
    static CameraOpenResult StartDescription(const std::string& sourceDescription,
                                                                           const Request& request,
                                                                           const std::string& name);

    ~GstCameraCapture() override;

    void Update(std::uint64_t frame, double now) override;
    bool DidUpdateThisFrame() const override { return _updated; }
    bool IsPlaying() const override { return _playing; }
    const CameraPicture& Picture() const override { return _current; }
    std::uint64_t PictureCount() const override { return _count; }
    void Stop() override;

    struct Mailbox;

private:
    GstCameraCapture(GstRef<GstElement> pipeline, std::shared_ptr<Mailbox> mailbox, std::string name);
    void ReadBus();

    GstRef<GstElement> _pipeline;  // set to NULL state and released by Stop
    std::shared_ptr<Mailbox> _mailbox;  // shared with the appsink callbacks
    std::string _name;
    CameraPicture _current;
    bool _playing = true;
    bool _updated = false;
    bool _hasFrame = false;
    std::uint64_t _lastFrame = 0;
    std::uint64_t _count = 0;
};

}  // namespace platform
