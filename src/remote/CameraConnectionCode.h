#pragma once
// A pairing code with the registration it stands for, posted to the service's ConnectionCode path.

#include <string>

#include "remote/ClientInfo.h"

namespace remote {

struct CameraConnectionCode {
    std::string ConnectionCode;
    remote::ClientInfo ClientInfo;
};

}  // namespace remote
