#pragma once
// A certificate authority trusted beside the system store: the app's own service presents a
// certificate that its local authority signed. When the system store rejects a server, libsoup asks
// the message's "accept-certificate" signal; Attach answers it by checking the certificate against
// this authority alone, with the address's host name and the certificate's dates.
//
// Implements: loading the authority from a PEM file and the accept-certificate answer for libsoup-3
// messages (HTTP and WebSocket). Not: pinning, revocation, client certificates.

#include <memory>
#include <string>

#include "engine/Result.h"

typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _SoupMessage SoupMessage;

namespace platform {

class ExtraCertificateAuthority {
public:
    // Reads the authority's certificate; a relative path is taken from the working directory.
    static engine::Result<std::shared_ptr<ExtraCertificateAuthority>> Load(const std::string& path);

    ~ExtraCertificateAuthority();
    ExtraCertificateAuthority(const ExtraCertificateAuthority&) = delete;
    ExtraCertificateAuthority& operator=(const ExtraCertificateAuthority&) = delete;

    // Connects the check to `message`. The message keeps its own reference to the certificate, so
    // this object may go before the message does.
    void Attach(SoupMessage* message) const;

private:
    explicit ExtraCertificateAuthority(GTlsCertificate* certificate) : _certificate(certificate) {}

    GTlsCertificate* _certificate;
};

}  // namespace platform
