#pragma once
// Uploads (/Upload), media files with byte ranges (/video-game/files/), and the certificate
// authority's download page and file (/ca, /ca.pem, /ca.crt), which the pairing listener serves too.

#include <string>

#include "server/EndpointContext.h"
#include "server/Router.h"

namespace server {

class FileEndpoints {
public:
    static void Register(Router& router, EndpointContext& context);
    static ApiResponse CaPage(const std::string& caFile);
    static ApiResponse CaFile(const std::string& caFile);
};

}  // namespace server
