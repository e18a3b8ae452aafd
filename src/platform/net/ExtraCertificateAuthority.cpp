#include "platform/net/ExtraCertificateAuthority.h"

#include <libsoup/soup.h>

#include <filesystem>

namespace platform {

namespace {

// libsoup calls it on the session's context (the main thread) during the TLS handshake, after the
// system store rejected the server's certificate. `data` is the authority's certificate, owned by
// the signal connection.
gboolean OnAcceptCertificate(SoupMessage* message, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data) {
    GUri* uri = soup_message_get_uri(message);
    const int port = g_uri_get_port(uri);
    GSocketConnectable* identity = g_network_address_new(g_uri_get_host(uri), port > 0 ? static_cast<guint16>(port) : 443);
    const GTlsCertificateFlags flags = g_tls_certificate_verify(certificate, identity, static_cast<GTlsCertificate*>(data));
    g_object_unref(identity);
    return flags == 0 ? TRUE : FALSE;
}

void ReleaseCertificate(gpointer data, GClosure*) { g_object_unref(data); }

}  // namespace

engine::Result<std::shared_ptr<ExtraCertificateAuthority>> ExtraCertificateAuthority::Load(const std::string& path) {
    // GIO's file loaders want an absolute path.
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).string();
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(ec ? path.c_str() : absolute.c_str(), &error);
    if (!certificate) {
        std::string text = "cannot read the CA certificate " + path + ": " + (error ? error->message : "unknown error");
        g_clear_error(&error);
        return engine::Failure(text);
    }
    return std::shared_ptr<ExtraCertificateAuthority>(new ExtraCertificateAuthority(certificate));
}

ExtraCertificateAuthority::~ExtraCertificateAuthority() { g_object_unref(_certificate); }

void ExtraCertificateAuthority::Attach(SoupMessage* message) const {
    // Ownership: the connection holds a reference until the message goes.
    g_signal_connect_data(message, "accept-certificate", G_CALLBACK(OnAcceptCertificate), g_object_ref(_certificate),
                          ReleaseCertificate, GConnectFlags(0));
}

}  // namespace platform
