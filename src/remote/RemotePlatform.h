#pragma once
// The platform parts the remote camera link uses, set once by the app at start (tests set their
// own): the WebRTC library, the cameras, and extra local addresses for ICE (loopback in tests).
// Not owned; they outlive every ConnectionManager.

#include <string>
#include <vector>

namespace platform {
class Camera;
class WebRtc;
}  // namespace platform

namespace remote {

struct RemotePlatform {
    platform::WebRtc* WebRtc = nullptr;
    platform::Camera* Camera = nullptr;
    std::vector<std::string> ExtraLocalAddresses;

    static RemotePlatform& Current() {
        static RemotePlatform current;
        return current;
    }
};

}  // namespace remote
