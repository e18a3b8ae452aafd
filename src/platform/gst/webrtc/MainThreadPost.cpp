#include "platform/gst/webrtc/MainThreadPost.h"

#include <glib.h>

namespace platform::webrtc {

void PostToContext(GMainContext* context, std::function<void()> call) {
    auto* owned = new std::function<void()>(std::move(call));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
}

}  // namespace platform::webrtc
