#pragma once
// Hands a call from a GStreamer thread to the main thread: the call runs during the frame loop's
// pump of the app's GLib context (an idle source attached to it, which works whether or not the
// main thread owns the context at that moment).

#include <functional>

typedef struct _GMainContext GMainContext;

namespace platform::webrtc {

void PostToContext(GMainContext* context, std::function<void()> call);

}  // namespace platform::webrtc
