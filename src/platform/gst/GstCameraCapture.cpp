#include "platform/gst/GstCameraCapture.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <mutex>

#include "engine/Log.h"
#include "platform/gst/RgbaSample.h"

namespace platform {

struct GstCameraCapture::Mailbox {
    std::mutex lock;
    std::shared_ptr<std::vector<std::uint8_t>> pixels;  // newest picture not yet taken, or null
    int width = 0;
    int height = 0;
};

namespace {

// Called by GStreamer's streaming thread for every picture: copies it (packed RGBA rows) into the
// mailbox, replacing a picture the main thread has not taken yet.
GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
    auto* mailbox = static_cast<GstCameraCapture::Mailbox*>(data);
    // Transfer full: the sample is ours until this callback returns.
    auto sample = GstRef<GstSample>::Adopt(gst_app_sink_pull_sample(sink));
    if (!sample) return GST_FLOW_EOS;
    if (auto picture = CopyRgbaSample(sample.Get())) {
        // The mailbox now owns the picture; the previous one (if untaken) is dropped.
        std::lock_guard guard(mailbox->lock);
        mailbox->pixels = std::move(picture->Pixels);
        mailbox->width = picture->Width;
        mailbox->height = picture->Height;
    }
    return GST_FLOW_OK;
}

// Called when the appsink drops its callbacks (pipeline released): frees the appsink's share.
void OnCallbacksDestroyed(gpointer data) { delete static_cast<std::shared_ptr<GstCameraCapture::Mailbox>*>(data); }

GstFlowReturn OnNewSampleShared(GstAppSink* sink, gpointer data) {
    return OnNewSample(sink, static_cast<std::shared_ptr<GstCameraCapture::Mailbox>*>(data)->get());
}

GstCaps* RequestCaps(const GstCameraCapture::Request& request) {
    GstCaps* caps = gst_caps_new_empty_simple(request.Jpeg ? "image/jpeg" : "video/x-raw");
    if (request.Width > 0) gst_caps_set_simple(caps, "width", G_TYPE_INT, request.Width, nullptr);
    if (request.Height > 0) gst_caps_set_simple(caps, "height", G_TYPE_INT, request.Height, nullptr);
    if (request.RefreshRate > 0) gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, request.RefreshRate, 1, nullptr);
    return caps;
}

}  // namespace

CameraOpenResult GstCameraCapture::Start(GstElement* source, const Request& request,
                                                                       const std::string& name) {
    if (!source) return engine::Failure(engine::ErrorKind::Unavailable, "camera \"" + name + "\": no source element");
    // A floating source becomes ours; one the caller still holds gets a reference of our own.
    auto ownSource = GstRef<GstElement>::Sink(source);
    // The new elements are floating: each is ours until the end of this call, when only the
    // pipeline's references to them are left (or none, on an early return).
    auto pipeline = GstRef<GstElement>::Sink(gst_pipeline_new(nullptr));
    auto filter = GstRef<GstElement>::Sink(gst_element_factory_make("capsfilter", nullptr));
    auto decoder = GstRef<GstElement>::Sink(request.Jpeg ? gst_element_factory_make("jpegdec", nullptr) : nullptr);
    auto convert = GstRef<GstElement>::Sink(gst_element_factory_make("videoconvert", nullptr));
    auto rgba = GstRef<GstElement>::Sink(gst_element_factory_make("capsfilter", nullptr));
    auto sink = GstRef<GstElement>::Sink(gst_element_factory_make("appsink", nullptr));
    if (!pipeline || !filter || !convert || !rgba || !sink || (request.Jpeg && !decoder)) {
        return engine::Failure(engine::ErrorKind::Unavailable, "camera \"" + name + "\": a GStreamer element is missing (capsfilter, jpegdec, videoconvert or appsink)");
    }
    // Transfer full: the caps are ours; each capsfilter takes a reference of its own.
    auto caps = GstRef<GstCaps>::Adopt(RequestCaps(request));
    g_object_set(filter.Get(), "caps", caps.Get(), nullptr);
    auto rgbaCaps = GstRef<GstCaps>::Adopt(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr));
    g_object_set(rgba.Get(), "caps", rgbaCaps.Get(), nullptr);
    // One picture at most waits in the sink; the camera's own clock paces it, so no sync.
    g_object_set(sink.Get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE, nullptr);

    // The bin takes a reference of its own to each element; ours go at the end of this call.
    gst_bin_add_many(GST_BIN(pipeline.Get()), source, filter.Get(), convert.Get(), rgba.Get(), sink.Get(), nullptr);
    bool linked;
    if (decoder) {
        gst_bin_add(GST_BIN(pipeline.Get()), decoder.Get());
        linked = gst_element_link_many(source, filter.Get(), decoder.Get(), convert.Get(), rgba.Get(), sink.Get(), nullptr);
    } else {
        linked = gst_element_link_many(source, filter.Get(), convert.Get(), rgba.Get(), sink.Get(), nullptr);
    }
    if (!linked) {
        // Our pipeline reference is the last one: the pipeline goes with its elements.
        return engine::Failure("camera \"" + name + "\": the capture pipeline does not link");
    }

    auto mailbox = std::make_shared<Mailbox>();
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = OnNewSampleShared;
    // The appsink keeps a share of the mailbox until it drops its callbacks.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.Get()), &callbacks, new std::shared_ptr<Mailbox>(mailbox),
                               OnCallbacksDestroyed);

    GstElement* started = pipeline.Get();
    // The capture owns the pipeline from here on.
    std::unique_ptr<GstCameraCapture> capture(new GstCameraCapture(std::move(pipeline), mailbox, name));
    if (gst_element_set_state(started, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        capture->ReadBus();
        capture->Stop();
        return engine::Failure(engine::ErrorKind::Busy, "camera \"" + name + "\" could not be started (missing, or busy in another program)");
    }
    engine::Log::Info("Camera \"" + name + "\" started");
    return std::unique_ptr<CameraCapture>(std::move(capture));
}

CameraOpenResult GstCameraCapture::StartDescription(const std::string& sourceDescription,
                                                                                  const Request& request,
                                                                                  const std::string& name) {
    GError* error = nullptr;
    GstElement* source = gst_parse_bin_from_description(sourceDescription.c_str(), TRUE, &error);
    if (!source) {
        std::string message = error ? error->message : "unknown error";
        if (error) g_error_free(error);
        return engine::Failure(engine::ErrorKind::Invalid, "camera \"" + name + "\": bad source description: " + message);
    }
    if (error) g_error_free(error);
    return Start(source, request, name);
}

GstCameraCapture::GstCameraCapture(GstRef<GstElement> pipeline, std::shared_ptr<Mailbox> mailbox, std::string name)
    : _pipeline(std::move(pipeline)), _mailbox(std::move(mailbox)), _name(std::move(name)) {}

GstCameraCapture::~GstCameraCapture() { Stop(); }

void GstCameraCapture::Update(std::uint64_t frame, double now) {
    if (_hasFrame && frame == _lastFrame) return;
    _hasFrame = true;
    _lastFrame = frame;
    _updated = false;
    if (!_pipeline) return;
    ReadBus();
    std::shared_ptr<std::vector<std::uint8_t>> pixels;
    int width = 0, height = 0;
    {
        std::lock_guard guard(_mailbox->lock);
        pixels = std::move(_mailbox->pixels);
        width = _mailbox->width;
        height = _mailbox->height;
    }
    if (!pixels) return;
    _current.Width = width;
    _current.Height = height;
    // The picture was taken at most one frame ago; the pick-up time stands for its capture time.
    _current.CaptureTime = now;
    _current.Rgba = std::move(pixels);
    _updated = true;
    ++_count;
}

void GstCameraCapture::ReadBus() {
    // Transfer full: the bus and each message popped from it are ours.
    auto bus = GstRef<GstBus>::Adopt(gst_element_get_bus(_pipeline.Get()));
    if (!bus) return;
    while (auto message = GstRef<GstMessage>::Adopt(
               gst_bus_pop_filtered(bus.Get(), static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS)))) {
        if (GST_MESSAGE_TYPE(message.Get()) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message.Get(), &error, &debug);
            engine::Log::Error("Camera \"" + _name + "\" failed: " + (error ? error->message : "unknown error") +
                               (debug ? std::string(" (") + debug + ")" : std::string()));
            if (error) g_error_free(error);
            g_free(debug);
        } else {
            engine::Log::Warning("Camera \"" + _name + "\" stopped delivering pictures (end of stream)");
        }
        _playing = false;
    }
}

void GstCameraCapture::Stop() {
    _playing = false;
    _updated = false;
    if (!_pipeline) return;
    // Going to NULL joins the streaming threads, so no callback runs after this.
    gst_element_set_state(_pipeline.Get(), GST_STATE_NULL);
    _pipeline.Reset();
    engine::Log::Info("Camera \"" + _name + "\" stopped");
}

}  // namespace platform
