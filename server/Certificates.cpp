#include "server/Certificates.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "server/NetworkAddresses.h"

namespace server {
namespace {

constexpr int64_t kDay = 24 * 60 * 60;
// Phones refuse server certificates valid for more than 398 days.
constexpr int64_t kLeafLifetime = 397 * kDay;
constexpr int64_t kCaLifetime = 10 * 365 * kDay;
constexpr int64_t kRenewBefore = 30 * kDay;

// Owners of the GnuTLS handles, so that every early return frees them.
struct Key {
    gnutls_x509_privkey_t handle = nullptr;
    Key() { gnutls_x509_privkey_init(&handle); }
    ~Key() { gnutls_x509_privkey_deinit(handle); }
};
struct Crt {
    gnutls_x509_crt_t handle = nullptr;
    Crt() { gnutls_x509_crt_init(&handle); }
    ~Crt() { gnutls_x509_crt_deinit(handle); }
};
struct Datum {
    gnutls_datum_t value{nullptr, 0};
    ~Datum() { gnutls_free(value.data); }
    std::string Text() const { return std::string(reinterpret_cast<char*>(value.data), value.size); }
};

std::string GnutlsError(const char* what, int rc) { return std::string(what) + ": " + gnutls_strerror(rc); }

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// Writes by way of a temporary file and a rename, so a crash never leaves half a key.
Result<void> WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return service::Fail("cannot write " + temporary);
    ::fchmod(fd, mode);
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            ::close(fd);
            return service::Fail("cannot write " + temporary);
        }
        written += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return service::Fail("cannot rename " + temporary);
    return {};
}

Result<void> SetSerialAndTimes(gnutls_x509_crt_t crt, int64_t now, int64_t lifetime) {
    unsigned char serial[16];
    if (int rc = gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial); rc != 0)
        return service::Fail(GnutlsError("serial", rc));
    serial[0] &= 0x7F;  // a positive number
    serial[0] |= 0x01;  // with no leading zero byte
    gnutls_x509_crt_set_version(crt, 3);
    gnutls_x509_crt_set_serial(crt, serial, sizeof serial);
    gnutls_x509_crt_set_activation_time(crt, static_cast<time_t>(now - kDay));
    gnutls_x509_crt_set_expiration_time(crt, static_cast<time_t>(now + lifetime));
    return {};
}

Result<void> GenerateKey(Key& key) {
    const int rc = gnutls_x509_privkey_generate(key.handle, GNUTLS_PK_ECDSA,
                                                GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
    if (rc != 0) return service::Fail(GnutlsError("key generation", rc));
    return {};
}

Result<std::string> KeyPem(Key& key) {
    Datum out;
    const int rc = gnutls_x509_privkey_export2_pkcs8(key.handle, GNUTLS_X509_FMT_PEM, nullptr,
                                                     GNUTLS_PKCS_PLAIN, &out.value);
    if (rc != 0) return service::Fail(GnutlsError("key export", rc));
    return out.Text();
}

Result<std::string> CrtPem(Crt& crt) {
    Datum out;
    const int rc = gnutls_x509_crt_export2(crt.handle, GNUTLS_X509_FMT_PEM, &out.value);
    if (rc != 0) return service::Fail(GnutlsError("certificate export", rc));
    return out.Text();
}

Result<void> SetCommonName(gnutls_x509_crt_t crt, const std::string& name) {
    const int rc = gnutls_x509_crt_set_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, name.data(),
                                                 static_cast<unsigned>(name.size()));
    if (rc != 0) return service::Fail(GnutlsError("certificate name", rc));
    return {};
}

Result<void> MakeAuthority(const CertificateFiles& files, int64_t now) {
    Key key;
    if (auto done = GenerateKey(key); !done.Ok()) return done;
    Crt crt;
    if (auto done = SetSerialAndTimes(crt.handle, now, kCaLifetime); !done.Ok()) return done;
    char hostname[256] = "this machine";
    gethostname(hostname, sizeof hostname - 1);
    if (auto done = SetCommonName(crt.handle, std::string("Stepback local CA (") + hostname + ")"); !done.Ok())
        return done;
    gnutls_x509_crt_set_key(crt.handle, key.handle);
    gnutls_x509_crt_set_basic_constraints(crt.handle, 1, 0);
    gnutls_x509_crt_set_key_usage(crt.handle, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN);
    unsigned char keyId[64];
    size_t keyIdSize = sizeof keyId;
    if (gnutls_x509_crt_get_key_id(crt.handle, 0, keyId, &keyIdSize) == 0)
        gnutls_x509_crt_set_subject_key_id(crt.handle, keyId, keyIdSize);
    if (int rc = gnutls_x509_crt_sign2(crt.handle, crt.handle, key.handle, GNUTLS_DIG_SHA256, 0); rc != 0)
        return service::Fail(GnutlsError("authority signature", rc));
    auto keyPem = KeyPem(key);
    if (!keyPem.Ok()) return service::Fail(keyPem.Error());
    auto crtPem = CrtPem(crt);
    if (!crtPem.Ok()) return service::Fail(crtPem.Error());
    if (auto done = WriteFile(files.CaKey, keyPem.Value(), 0600); !done.Ok()) return done;
    return WriteFile(files.CaCertificate, crtPem.Value(), 0600);
}

Result<void> ImportCrt(Crt& crt, const std::string& pem, const char* what) {
    gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                        static_cast<unsigned>(pem.size())};
    if (int rc = gnutls_x509_crt_import(crt.handle, &data, GNUTLS_X509_FMT_PEM); rc != 0)
        return service::Fail(GnutlsError(what, rc));
    return {};
}

bool IsIpAddress(const std::string& host, unsigned char* bytes, size_t& size) {
    if (inet_pton(AF_INET, host.c_str(), bytes) == 1) {
        size = 4;
        return true;
    }
    if (inet_pton(AF_INET6, host.c_str(), bytes) == 1) {
        size = 16;
        return true;
    }
    return false;
}

// Whether the existing server certificate can stay: issued by the authority, not near its end,
// and naming every host.
bool LeafIsCurrent(const CertificateFiles& files, Crt& ca, const std::vector<std::string>& hosts, int64_t now) {
    std::string pem;
    std::string keyPem;
    if (!ReadFile(files.Certificate, pem) || !ReadFile(files.Key, keyPem)) return false;
    Crt leaf;
    if (!ImportCrt(leaf, pem, "server certificate").Ok()) return false;
    unsigned status = 0;
    gnutls_x509_crt_t trusted[] = {ca.handle};
    // Times are checked against `now` below, not against the system clock.
    if (gnutls_x509_crt_verify(leaf.handle, trusted, 1, GNUTLS_VERIFY_DISABLE_TIME_CHECKS, &status) != 0 || status != 0)
        return false;
    if (gnutls_x509_crt_get_expiration_time(leaf.handle) < now + kRenewBefore) return false;
    for (const auto& host : hosts) {
        unsigned char bytes[16];
        size_t size = 0;
        const bool named = IsIpAddress(host, bytes, size)
                               ? gnutls_x509_crt_check_ip(leaf.handle, bytes, static_cast<unsigned>(size), 0) != 0
                               : gnutls_x509_crt_check_hostname2(leaf.handle, host.c_str(), 0) != 0;
        if (!named) return false;
    }
    return true;
}

Result<void> MakeLeaf(const CertificateFiles& files, Crt& ca, Key& caKey, const std::string& caPem,
                      const std::vector<std::string>& hosts, int64_t now) {
    Key key;
    if (auto done = GenerateKey(key); !done.Ok()) return done;
    Crt crt;
    if (auto done = SetSerialAndTimes(crt.handle, now, kLeafLifetime); !done.Ok()) return done;
    if (auto done = SetCommonName(crt.handle, "localhost"); !done.Ok()) return done;
    gnutls_x509_crt_set_key(crt.handle, key.handle);
    gnutls_x509_crt_set_basic_constraints(crt.handle, 0, -1);
    gnutls_x509_crt_set_key_usage(crt.handle, GNUTLS_KEY_DIGITAL_SIGNATURE);
    gnutls_x509_crt_set_key_purpose_oid(crt.handle, GNUTLS_KP_TLS_WWW_SERVER, 0);
    for (const auto& host : hosts) {
        unsigned char bytes[16];
        size_t size = 0;
        int rc = IsIpAddress(host, bytes, size)
                     ? gnutls_x509_crt_set_subject_alt_name(crt.handle, GNUTLS_SAN_IPADDRESS, bytes,
                                                            static_cast<unsigned>(size), GNUTLS_FSAN_APPEND)
                     : gnutls_x509_crt_set_subject_alt_name(crt.handle, GNUTLS_SAN_DNSNAME, host.data(),
                                                            static_cast<unsigned>(host.size()), GNUTLS_FSAN_APPEND);
        if (rc != 0) return service::Fail(GnutlsError("certificate host name", rc));
    }
    unsigned char keyId[64];
    size_t keyIdSize = sizeof keyId;
    if (gnutls_x509_crt_get_subject_key_id(ca.handle, keyId, &keyIdSize, nullptr) == 0)
        gnutls_x509_crt_set_authority_key_id(crt.handle, keyId, keyIdSize);
    keyIdSize = sizeof keyId;
    if (gnutls_x509_crt_get_key_id(crt.handle, 0, keyId, &keyIdSize) == 0)
        gnutls_x509_crt_set_subject_key_id(crt.handle, keyId, keyIdSize);
    if (int rc = gnutls_x509_crt_sign2(crt.handle, ca.handle, caKey.handle, GNUTLS_DIG_SHA256, 0); rc != 0)
        return service::Fail(GnutlsError("server certificate signature", rc));
    auto keyPem = KeyPem(key);
    if (!keyPem.Ok()) return service::Fail(keyPem.Error());
    auto crtPem = CrtPem(crt);
    if (!crtPem.Ok()) return service::Fail(crtPem.Error());
    if (auto done = WriteFile(files.Key, keyPem.Value(), 0600); !done.Ok()) return done;
    return WriteFile(files.Certificate, crtPem.Value() + caPem, 0600);
}

}  // namespace

CertificateFiles Certificates::InDirectory(const std::string& directory) {
    return {directory + "/ca.pem", directory + "/ca-key.pem", directory + "/server.pem",
            directory + "/server-key.pem"};
}

std::vector<std::string> Certificates::DefaultHosts() {
    std::vector<std::string> hosts = {"localhost", "127.0.0.1", "::1"};
    for (auto& address : NetworkAddresses::Lan()) hosts.push_back(std::move(address));
    return hosts;
}

Result<CertificateFiles> Certificates::Ensure(const std::string& directory,
                                              const std::vector<std::string>& hosts, int64_t nowSeconds) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) return service::Fail("cannot create " + directory + ": " + ec.message());
    ::chmod(directory.c_str(), 0700);
    const CertificateFiles files = InDirectory(directory);

    std::string caPem;
    std::string caKeyPem;
    if (!ReadFile(files.CaCertificate, caPem) || !ReadFile(files.CaKey, caKeyPem)) {
        engine::Log::Info("Making the local certificate authority in " + directory);
        if (auto done = MakeAuthority(files, nowSeconds); !done.Ok()) return service::Fail(done.Error());
        if (!ReadFile(files.CaCertificate, caPem) || !ReadFile(files.CaKey, caKeyPem))
            return service::Fail("cannot read the new certificate authority in " + directory);
        // A new authority invalidates any older server certificate.
        std::filesystem::remove(files.Certificate, ec);
    }
    Crt ca;
    if (auto done = ImportCrt(ca, caPem, "certificate authority"); !done.Ok()) return service::Fail(done.Error());
    Key caKey;
    gnutls_datum_t keyData{reinterpret_cast<unsigned char*>(caKeyPem.data()), static_cast<unsigned>(caKeyPem.size())};
    if (int rc = gnutls_x509_privkey_import2(caKey.handle, &keyData, GNUTLS_X509_FMT_PEM, nullptr, 0); rc != 0)
        return service::Fail(GnutlsError("certificate authority key", rc));

    if (!LeafIsCurrent(files, ca, hosts, nowSeconds)) {
        engine::Log::Info("Making the server certificate in " + directory);
        if (auto done = MakeLeaf(files, ca, caKey, caPem, hosts, nowSeconds); !done.Ok())
            return service::Fail(done.Error());
    }
    return files;
}

}  // namespace server
