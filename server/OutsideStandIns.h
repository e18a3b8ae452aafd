#pragma once
// Local stand-ins for outside services the app uses: the QR-code picture generator
// (/action/qrcode/generate) and the short-video link parser (/api).

#include "server/EndpointContext.h"
#include "server/Router.h"

namespace server {

class OutsideStandIns {
public:
    static void Register(Router& router, EndpointContext& context);
};

}  // namespace server
