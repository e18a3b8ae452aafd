#pragma once
// The platform parts the remote camera link uses, as the installed service::AppServices carries
// them (the app's for the whole run, a test's for its case): the WebRTC library (or why this
// machine has none), the cameras, and extra local addresses for ICE (loopback in tests). Not
// owned; they outlive every ConnectionManager.

#include <string>
#include <vector>

#include "engine/Result.h"
#include "service/AppServices.h"

namespace platform {
class Camera;
class WebRtc;
}  // namespace platform

namespace remote {

struct RemotePlatform {
    platform::WebRtc* WebRtc = nullptr;
    platform::Camera* Camera = nullptr;
    std::vector<std::string> ExtraLocalAddresses;
    // Why WebRtc is null when the app tried and failed to make it, in words for the user (what is
    // missing, such as "缺少 GStreamer 插件 webrtc"); empty otherwise.
    std::string WebRtcUnavailable;

    // The WebRTC library, or why there is none: ask before making a ConnectionManager, which
    // cannot work without it.
    engine::Result<platform::WebRtc*> Library() const {
        if (WebRtc) return WebRtc;
        return engine::Failure(WebRtcUnavailable.empty() ? std::string("WebRTC 未启用") : WebRtcUnavailable);
    }

    // The installed services' parts; all empty when none are installed. A copy, read-only: the
    // parts are changed only in the AppServices the app (or a test) installed.
    static const RemotePlatform Current() {
        const service::AppServices* services = service::AppServices::Current();
        if (!services) return {};
        return {services->WebRtc, services->Camera, services->ExtraLocalAddresses, services->WebRtcUnavailable};
    }
};

}  // namespace remote
