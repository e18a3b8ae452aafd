#pragma once
// One music file of the local library.

#include "service/DateTime.h"
#include "service/Text.h"

namespace service {

struct LocalMp3 {
    // Absolute path of the audio file.
    Text Path;
    Text Name;
    DateTime Created;

    bool operator==(const LocalMp3&) const = default;
};

}  // namespace service
