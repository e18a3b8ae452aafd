#pragma once
// The sign-in page standing in for the sign-in provider, the code exchange and account deletion.

#include "server/EndpointContext.h"
#include "server/Router.h"

namespace server {

class SignInEndpoints {
public:
    static void Register(Router& router, EndpointContext& context);
};

}  // namespace server
