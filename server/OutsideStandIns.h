#pragma once
// Local stand-ins for outside services the app uses: the QR-code picture generator
// (/action/qrcode/generate) and the short-video link parser (/api).

#include <memory>

#include "server/EndpointContext.h"
#include "server/Router.h"

namespace server {

class QrCodeCache;

class OutsideStandIns {
public:
    // `pictures` keeps the QR-code pictures for every worker of the service; null only in
    // builds without the media library.
    static void Register(Router& router, EndpointContext& context, const std::shared_ptr<QrCodeCache>& pictures);
};

}  // namespace server
