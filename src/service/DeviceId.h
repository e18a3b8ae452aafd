#pragma once
// This install's unique device id: a random UUID made on the first start and kept in the data
// directory (file "device-id"), so it is stable across runs and tells nothing about the hardware.

#include <string>

#include "service/DataDirectory.h"
#include "service/Result.h"

namespace service {

class DeviceId {
public:
    static constexpr const char* FileName = "device-id";

    // Reads the kept id, or makes, keeps and returns a new one. A kept file that does not hold a
    // UUID is replaced (and the replacement logged); the error case is a data directory that
    // cannot be written.
    static Result<std::string> LoadOrCreate(const DataDirectory& directory);
};

}  // namespace service
