#pragma once
// What a GstWebRtc shares with its peer connections and tracks: the main context callbacks are
// handed to, and the live tracks its per-frame update serves. Main thread only.

#include <memory>
#include <vector>

#include "platform/gst/webrtc/GstWebRtc.h"

#include <glib.h>

namespace platform {

class GstReceivedVideoTrack;
class GstOutgoingVideoTrack;

struct GstWebRtc::Shared {
    GMainContext* Context = nullptr;
    GstVideoCodec SendCodec = GstVideoCodec::Vp8;
    std::vector<std::weak_ptr<GstReceivedVideoTrack>> Received;
    std::vector<std::weak_ptr<GstOutgoingVideoTrack>> Outgoing;
    ~Shared() {
        if (Context) g_main_context_unref(Context);
    }
};

}  // namespace platform
