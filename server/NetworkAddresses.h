#pragma once
// The machine's own addresses on its local networks (IPv4 and global or unique-local IPv6, not
// loopback, not link-local), as text. The leaf certificate names them so that a phone on the same
// network can reach the service by address.

#include <string>
#include <vector>

namespace server {

class NetworkAddresses {
public:
    static std::vector<std::string> Lan();
};

}  // namespace server
