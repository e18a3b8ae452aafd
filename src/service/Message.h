#pragma once
// One message thread of the user's inbox: who started it, to whom, its first entry and read state.

#include <optional>

#include "service/DateTime.h"
#include "service/Enums.h"
#include "service/Text.h"
#include "service/UserBasicInfo.h"

namespace service {

struct Message {
    Text Id;
    Text Title;
    Text Content;
    MessageType Type = MessageType::System;
    std::optional<UserBasicInfo> Creator;
    std::optional<UserBasicInfo> Receiver;
    DateTime CreatedOn;
    DateTime LastUpdated;
    DateTime LastTimeRead;
    bool IsRead = false;

    bool operator==(const Message&) const = default;
};

}  // namespace service
