#pragma once
// The catalogue reads (home lists, categories, comments, creator pages) and the toggles people
// make on videos and creators, and the registration of phone videos.

#include "server/EndpointContext.h"
#include "server/Router.h"

namespace server {

class CatalogueEndpoints {
public:
    static void Register(Router& router, EndpointContext& context);
};

}  // namespace server
