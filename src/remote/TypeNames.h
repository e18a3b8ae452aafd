#pragma once
// The qualified type names written as "$type" in signalling JSON. The app, the service and the
// pairing page (assets/pairing) use exactly these texts.

#include <string>
#include <string_view>

namespace remote::type_names {

// "Stepback.Remote.<Class>, Stepback" for the message classes, Camera and ClientResolution.
std::string Qualified(std::string_view className);
// "Stepback.Remote.List[Stepback.Remote.<Element>, Stepback], Stepback" for list members.
std::string ListOf(std::string_view elementClassName);
inline constexpr std::string_view SessionDescription = "Stepback.WebRtc.RTCSessionDescription, Stepback.WebRtc";
inline constexpr std::string_view IceCandidateInit = "Stepback.WebRtc.RTCIceCandidateInit, Stepback.WebRtc";
// The class name of a qualified message name, or "" when `qualified` is not one of ours.
std::string_view ClassOf(std::string_view qualified);

}  // namespace remote::type_names
