#pragma once
// Runs one finite GStreamer pipeline from a gst_parse_launch description to its end, on the
// calling thread and without a main loop: the sample media generator writes each clip, picture and
// track this way. Texts that come from data (titles, file paths) are never spliced into the
// description; the caller sets them as properties of named elements before the pipeline starts.

#include <chrono>
#include <functional>
#include <string>

#include "service/Result.h"

typedef struct _GstElement GstElement;

namespace server {

class MediaPipeline {
public:
    // Initialises GStreamer once per process; safe to call from any thread, and fine when the app
    // has initialised it already.
    static service::Result<void> Initialise();

    // True when the element factory is installed (x264enc, textoverlay ...).
    static bool HasElement(const char* factoryName);

    // Builds the pipeline, lets `configure` set properties (it receives the pipeline bin; look
    // elements up with SetString), plays it until end-of-stream and tears it down. Fails with the
    // element's error message, or when the pipeline has not ended after `timeout`.
    static service::Result<void> Run(const std::string& description,
                                     const std::function<service::Result<void>(GstElement* pipeline)>& configure,
                                     std::chrono::milliseconds timeout);

    // Sets the string property `property` of the element named `elementName` in `pipeline`.
    static service::Result<void> SetString(GstElement* pipeline, const char* elementName, const char* property,
                                           const std::string& value);
};

}  // namespace server
