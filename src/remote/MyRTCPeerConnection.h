#pragma once
// One peer connection of the device, with what it owns: the library's connection and, when
// sending, the camera capture and the outgoing track; when receiving, the remote stream.

#include <memory>
#include <string>

#include "platform/Camera.h"
#include "platform/WebRtc.h"

namespace remote {

struct MyRTCPeerConnection {
    std::string Id;
    std::string PairId;
    std::string Name;  // "receiver" or "sender"
    std::unique_ptr<platform::RTCPeerConnection> Connection;
    std::shared_ptr<platform::MediaStreamTrack> VideoStreamTrack;
    std::unique_ptr<platform::CameraCapture> CameraCapture;
    std::shared_ptr<platform::MediaStream> MediaStream;
};

}  // namespace remote
