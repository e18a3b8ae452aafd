#pragma once
// Conversions between the library's ICE candidate and the candidate init of the messages.

#include "platform/WebRtc.h"

namespace remote {

inline platform::RTCIceCandidateInit ToInit(const platform::RTCIceCandidate& candidate) {
    return {candidate.Candidate, candidate.SdpMid, candidate.SdpMLineIndex};
}

inline platform::RTCIceCandidate ToCandidate(const platform::RTCIceCandidateInit& init) {
    return {init.candidate, init.sdpMid, init.sdpMLineIndex};
}

}  // namespace remote
