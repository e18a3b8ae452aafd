#pragma once
// One camera of a client, with its capture sizes sorted by height, then width.

#include <vector>

#include "remote/ClientResolution.h"
#include "remote/SocketMessage.h"

namespace remote {

struct Camera {
    Text Name;
    std::vector<ClientResolution> Resolutions;
};

}  // namespace remote
