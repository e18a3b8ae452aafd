#pragma once
// The platform parts the remote camera link uses, set once by the app at start (tests set their
// own): the WebRTC library (or why this machine has none), the cameras, and extra local addresses
// for ICE (loopback in tests). Not owned; they outlive every ConnectionManager.

#include <string>
#include <vector>

#include "engine/Result.h"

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
    // missing, such as "缺少 GStreamer 插件 webrtc"); empty otherwise. (The initialiser keeps the
    // three-part form `{library, camera, addresses}` free of missing-initialiser warnings.)
    std::string WebRtcUnavailable = {};

    // The WebRTC library, or why there is none: ask before making a ConnectionManager, which
    // cannot work without it.
    engine::Result<platform::WebRtc*> Library() const {
        if (WebRtc) return WebRtc;
        return engine::Failure(WebRtcUnavailable.empty() ? std::string("WebRTC 未启用") : WebRtcUnavailable);
    }

    static RemotePlatform& Current() {
        static RemotePlatform current;
        return current;
    }
};

}  // namespace remote
