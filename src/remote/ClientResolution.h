#pragma once
// One capture size of a camera client's camera, as it travels in signalling messages.

#include <cstdint>
#include <string>

namespace remote {

struct ClientResolution {
    int32_t Width = 0;
    int32_t Height = 0;
    // Frames per second; 0 when the platform gave none (the sender then captures at 30).
    int32_t RefreshRate = 0;

    // "1280*720-30".
    std::string ToString() const {
        return std::to_string(Width) + "*" + std::to_string(Height) + "-" + std::to_string(RefreshRate);
    }
    bool operator==(const ClientResolution&) const = default;
};

}  // namespace remote
