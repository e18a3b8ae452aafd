#pragma once
// Message threads: the inbox, a thread's replies, answering, writing to a creator, feedback and
// the new-message flag.

#include "server/EndpointContext.h"
#include "server/Router.h"

namespace server {

class InboxEndpoints {
public:
    static void Register(Router& router, EndpointContext& context);
};

}  // namespace server
