#pragma once
// The pairing page's files as built into the service (made from assets/pairing at build time):
// the request path each is served at and its bytes.

#include <string_view>
#include <vector>

namespace server {

struct PairingAsset {
    std::string_view Path;
    std::string_view Body;
};

const std::vector<PairingAsset>& PairingAssets();

}  // namespace server
