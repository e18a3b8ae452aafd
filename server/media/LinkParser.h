#pragma once
// The service's stand-in for an outside short-video link parser (/api?url=...): a share link that
// points at this service's own sample media (a clip or cover under /video-game/files/ on one of
// the service's own addresses) is answered in the parser's DouYinVideo form, naming the clip and
// its cover; anything else is not found (the endpoint answers 404 with a JSON error).
//
//   server::LinkParser parser(seed, {"localhost:8443", "127.0.0.1:8443", "192.168.1.20:8443"});
//   auto answer = parser.Parse(url, "https://192.168.1.20:8443/video-game/files");
//   if (answer) body = service::ToJson(answer.Value());

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "server/media/SeedCatalogue.h"
#include "service/DouYinVideo.h"
#include "service/Result.h"

namespace server {

class LinkParser {
public:
    static constexpr const char* MediaPath = "/video-game/files/";

    // ownAddresses: the service's host names and addresses as "host:port" ("[::1]:8443" for IPv6);
    // without a port an address stands for the scheme's default port.
    LinkParser(const SeedCatalogue& seed, const std::vector<std::string>& ownAddresses);

    // The link may be a share text with words around it; its first http(s) address is used. The
    // answer's addresses start with mediaBaseUrl. A failure means "not found" and says why.
    service::Result<service::DouYinVideo> Parse(std::string_view link, std::string_view mediaBaseUrl) const;

private:
    struct Media {
        std::string Stem;
        std::string Clip;
        std::string Cover;
    };
    struct Address {
        std::string Host;
        int Port = -1;
    };

    bool IsOwnAddress(const std::string& scheme, const std::string& host, int port) const;

    std::map<std::string, Media> _byFileName;
    std::vector<Address> _own;
};

}  // namespace server
