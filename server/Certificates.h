#pragma once
// The service's own certificate authority and server certificate, kept in a directory of the data
// directory. The authority is made once; the server certificate is made again whenever it is
// missing, near its end, not issued by the authority, or does not name every host the service is
// reached by (localhost, 127.0.0.1, ::1 and the LAN addresses). A client trusts the service by
// trusting ca.pem, which the service also offers for download. The authority may vouch only for
// localhost, .local names and loopback and private addresses (name constraints), lives two years
// and is made anew when less than 60 days remain. Every file is owner-only; the authority's key
// lives in a folder of its own and is read only when a certificate is made.

#include <cstdint>
#include <string>
#include <vector>

#include "service/Result.h"

namespace server {

using service::Result;

struct CertificateFiles {
    std::string CaCertificate;  // ca.pem
    std::string CaKey;          // ca-key.pem, in AuthorityKeyDirectory
    std::string Certificate;    // server.pem: the server certificate followed by the authority
    std::string Key;            // server-key.pem
};

class Certificates {
public:
    static CertificateFiles InDirectory(const std::string& directory);
    // The owner-only folder of the authority's key: "authority" beside `directory`.
    static std::string AuthorityKeyDirectory(const std::string& directory);
    // Whether the authority's name constraints allow a certificate to name `host` (a DNS name
    // or an IP address text).
    static bool MayName(const std::string& host);

    // Makes whatever of the four files is missing or stale. `hosts` are DNS names or IP address
    // texts; `nowSeconds` is the Unix time to date the certificates from.
    static Result<CertificateFiles> Ensure(const std::string& directory,
                                           const std::vector<std::string>& hosts, int64_t nowSeconds);

    // The hosts every local service certificate names, plus the machine's LAN addresses.
    static std::vector<std::string> DefaultHosts();
};

}  // namespace server
