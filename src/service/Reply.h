#pragma once
// One reply in a message thread.

#include "service/DateTime.h"
#include "service/Text.h"

namespace service {

struct Reply {
    Text Id;
    Text Content;
    Text CreatorId;
    DateTime CreatedOn;

    bool operator==(const Reply&) const = default;
};

}  // namespace service
