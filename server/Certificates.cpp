/*
 * Keeps a small local certificate authority and a server certificate signed by it, and makes
 * either again when it is missing, near its end or no longer fitting. Ensure is the entry: it
 * prepares the folders, drops hosts the authority may not vouch for, checks or makes the
 * authority, then checks or makes the server certificate. That order matters, since a server
 * certificate is judged against the authority in use. The files on disk are what carries over
 * between runs. GnuTLS handles live in small owner types, and errors travel as Result values.
 */
#include "server/Certificates.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include "engine/Log.h"
#include "server/NetworkAddresses.h"

namespace server {
namespace {

constexpr int64_t kDay = 24 * 60 * 60;
// Phones refuse server certificates valid for more than 398 days.
constexpr int64_t kLeafLifetime = 397 * kDay;
// A short life limits how long a copied authority key is of use; the service makes a new
// authority well before the end, and phones then download the new ca.pem once.
constexpr int64_t kCaLifetime = 730 * kDay;
// Must stay larger than kRenewBefore. An authority that is kept has at least 60 days left, so a
// server certificate cut to its end also gets at least 60 and is not due again at the next start.
constexpr int64_t kCaRenewBefore = 60 * kDay;
constexpr int64_t kRenewBefore = 30 * kDay;

// What the authority may vouch for: this machine and the local network whatever its addresses
// become, and nothing a stranger's site could be reached by. An IPv4 range is 4 address bytes
// and 4 mask bytes; an IPv6 range 16 and 16.
struct PermittedRange {
    unsigned char Bytes[32];
    unsigned Size;
};
const PermittedRange kPermittedRanges[] = {
    {{127, 0, 0, 0, 255, 0, 0, 0}, 8},
    {{10, 0, 0, 0, 255, 0, 0, 0}, 8},
    {{172, 16, 0, 0, 255, 240, 0, 0}, 8},
    {{192, 168, 0, 0, 255, 255, 0, 0}, 8},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
      255, 255, 255},
     32},
    {{0xfc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xfe, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 32},
};
// "local" permits the name itself and every name under it (mdns names such as phone.local).
const char* const kPermittedNames[] = {"localhost", "local"};

// Owners of the GnuTLS handles, so that every early return frees them.
struct Key {
    // The owner frees its handle once, so pass Key and Crt by reference: a copy would free the
    // same handle twice.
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
    // Holds memory that GnuTLS allocated for an export, so gnutls_free must release it; Text
    // copies the bytes out before that.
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
    // In the same folder as the target, because rename replaces a file in one step only within one
    // file system.
    const std::string temporary = path + ".tmp";
    // open applies the umask to the mode, and ignores the mode when the temporary file is left
    // over from before, so fchmod sets it again before any byte is written.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return service::Fail("cannot write " + temporary);
    ::fchmod(fd, mode);
    size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            ::close(fd);
            return service::Fail("cannot write " + temporary);
        }
        written += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    // The data is flushed before the rename, so that the final name does not come to point at
    // contents still in memory.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) return service::Fail("cannot rename " + temporary);
    return {};
}

Result<void> SetSerialAndTimes(gnutls_x509_crt_t crt, int64_t now, int64_t lifetime) {
    unsigned char serial[16];
    if (int rc = gnutls_rnd(GNUTLS_RND_NONCE, serial, sizeof serial); rc != 0)
        return service::Fail(GnutlsError("serial", rc));
    serial[0] &= 0x7F;  // a positive number
    serial[0] |= 0x01;  // with no leading zero byte
    // Version 3 is the one that has extensions, which the name constraints, alternative names and
    // key usages need.
    gnutls_x509_crt_set_version(crt, 3);
    gnutls_x509_crt_set_serial(crt, serial, sizeof serial);
    // Starts a day back so that a client whose clock is somewhat behind accepts it at once. For a
    // full-length server certificate that makes 1 + 397 = 398 days in all, just the limit given
    // above.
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

// The PEM is not encrypted, so the mode given to WriteFile and the folder's mode are what keep the
// key from other users.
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

Result<void> SetNameConstraints(gnutls_x509_crt_t crt) {
    gnutls_x509_name_constraints_t constraints = nullptr;
    if (int rc = gnutls_x509_name_constraints_init(&constraints); rc != 0)
        return service::Fail(GnutlsError("name constraints", rc));
    // The first error is kept in rc and the later steps are skipped, instead of returning at once,
    // so that each path reaches the deinit below.
    int rc = 0;
    for (const char* name : kPermittedNames) {
        gnutls_datum_t value{reinterpret_cast<unsigned char*>(const_cast<char*>(name)),
                             static_cast<unsigned>(std::strlen(name))};
        if (rc == 0) rc = gnutls_x509_name_constraints_add_permitted(constraints, GNUTLS_SAN_DNSNAME, &value);
    }
    for (const auto& range : kPermittedRanges) {
        gnutls_datum_t value{const_cast<unsigned char*>(range.Bytes), range.Size};
        if (rc == 0) rc = gnutls_x509_name_constraints_add_permitted(constraints, GNUTLS_SAN_IPADDRESS, &value);
    }
    // Critical, so that a client that cannot check the constraints refuses the authority
    // rather than trusting it for everything.
    if (rc == 0) rc = gnutls_x509_crt_set_name_constraints(crt, constraints, 1);
    gnutls_x509_name_constraints_deinit(constraints);
    if (rc != 0) return service::Fail(GnutlsError("name constraints", rc));
    return {};
}

Result<void> MakeAuthority(const CertificateFiles& files, int64_t now) {
    Key key;
    if (auto done = GenerateKey(key); !done.Ok()) return done;
    Crt crt;
    if (auto done = SetSerialAndTimes(crt.handle, now, kCaLifetime); !done.Ok()) return done;
    // If gethostname fails the name stays "this machine". The size passed is one less than the
    // buffer, whose last byte is zero from the start, so the text is ended even when the name is
    // cut.
    char hostname[256] = "this machine";
    gethostname(hostname, sizeof hostname - 1);
    if (auto done = SetCommonName(crt.handle, std::string("Stepback local CA (") + hostname + ")"); !done.Ok())
        return done;
    gnutls_x509_crt_set_key(crt.handle, key.handle);
    // An authority with path length 0: it may sign server certificates but no further authorities.
    gnutls_x509_crt_set_basic_constraints(crt.handle, 1, 0);
    gnutls_x509_crt_set_key_usage(crt.handle, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN);
    if (auto done = SetNameConstraints(crt.handle); !done.Ok()) return done;
    // The key id can be taken only after the key is set. It helps clients find the issuer, so a
    // failure to compute it is passed over.
    unsigned char keyId[64];
    size_t keyIdSize = sizeof keyId;
    if (gnutls_x509_crt_get_key_id(crt.handle, 0, keyId, &keyIdSize) == 0)
        gnutls_x509_crt_set_subject_key_id(crt.handle, keyId, keyIdSize);
    // Signed by itself, and last, because the signature covers the fields set before it.
    if (int rc = gnutls_x509_crt_sign2(crt.handle, crt.handle, key.handle, GNUTLS_DIG_SHA256, 0); rc != 0)
        return service::Fail(GnutlsError("authority signature", rc));
    // Both texts are made before either file is written, so a failed export leaves the old files
    // alone.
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

// Also parses: bytes gets the address in network order and must have room for 16. size is set only
// on success, to 4 or 16. Callers take a host that is no address as a DNS name.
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

// Whether the authority can stay: with the name constraints (older versions made it without)
// and not within kCaRenewBefore of its end.
bool AuthorityIsCurrent(Crt& ca, int64_t now) {
    if (gnutls_x509_crt_get_expiration_time(ca.handle) < now + kCaRenewBefore) return false;
    gnutls_x509_name_constraints_t constraints = nullptr;
    if (gnutls_x509_name_constraints_init(&constraints) != 0) return false;
    unsigned critical = 0;
    // A certificate without the extension gives an error code here, which is what marks an old
    // authority.
    const int rc = gnutls_x509_crt_get_name_constraints(ca.handle, constraints, 0, &critical);
    gnutls_x509_name_constraints_deinit(constraints);
    return rc == 0;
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
    // Only missing names matter: an address the machine has since lost stays in the certificate
    // without causing a new one.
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
    // Never past the authority's own end, so the server certificate is made again with the next
    // authority rather than outliving the one that signed it.
    const int64_t lifetime = std::min<int64_t>(kLeafLifetime, gnutls_x509_crt_get_expiration_time(ca.handle) - now);
    // With 730 days left on the authority the certificate gets 397; with 100 left it gets 100.
    if (auto done = SetSerialAndTimes(crt.handle, now, lifetime); !done.Ok()) return done;
    if (auto done = SetCommonName(crt.handle, "localhost"); !done.Ok()) return done;
    gnutls_x509_crt_set_key(crt.handle, key.handle);
    gnutls_x509_crt_set_basic_constraints(crt.handle, 0, -1);
    gnutls_x509_crt_set_key_usage(crt.handle, GNUTLS_KEY_DIGITAL_SIGNATURE);
    gnutls_x509_crt_set_key_purpose_oid(crt.handle, GNUTLS_KP_TLS_WWW_SERVER, 0);
    for (const auto& host : hosts) {
        unsigned char bytes[16];
        size_t size = 0;
        // Clients match these alternative names rather than the common name. Append keeps the
        // hosts added in earlier rounds; an address goes in as raw bytes, not as text.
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
    // The call above put the length it used into keyIdSize, so the full buffer size is restored
    // before the next one.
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
    // The server's own certificate must come first in the chain; LeafIsCurrent also relies on it,
    // as its import takes the first certificate of the file.
    return WriteFile(files.Certificate, crtPem.Value() + caPem, 0600);
}

}  // namespace

// Filled by position, so the order must follow the fields of CertificateFiles: authority
// certificate, authority key, server certificate, server key.
CertificateFiles Certificates::InDirectory(const std::string& directory) {
    return {directory + "/ca.pem", AuthorityKeyDirectory(directory) + "/ca-key.pem", directory + "/server.pem",
            directory + "/server-key.pem"};
}

// A sibling of the given folder: "/data/certs" gives "/data/authority". Pass the path without a
// slash at the end, since "/data/certs/" would give "/data/certs/authority".
std::string Certificates::AuthorityKeyDirectory(const std::string& directory) {
    return (std::filesystem::path(directory).parent_path() / "authority").string();
}

// Applies the authority's own limits before a certificate is made. Addresses use the shared range
// table, but the name tests repeat kPermittedNames by hand, so a change there belongs here too.
// ".local" alone is too short to pass; "a.local" passes.
bool Certificates::MayName(const std::string& host) {
    unsigned char bytes[16];
    size_t size = 0;
    if (!IsIpAddress(host, bytes, size)) {
        const std::string_view name(host);
        return name == "localhost" || name == "local" ||
               (name.size() > 6 && name.substr(name.size() - 6) == ".local");
    }
    for (const auto& range : kPermittedRanges) {
        if (range.Size != 2 * size) continue;
        bool inside = true;
        for (size_t i = 0; i < size && inside; ++i) inside = (bytes[i] & range.Bytes[size + i]) == range.Bytes[i];
        if (inside) return true;
    }
    return false;
}

std::vector<std::string> Certificates::DefaultHosts() {
    std::vector<std::string> hosts = {"localhost", "127.0.0.1", "::1"};
    for (auto& address : NetworkAddresses::Lan()) hosts.push_back(std::move(address));
    return hosts;
}

Result<CertificateFiles> Certificates::Ensure(const std::string& directory,
                                              const std::vector<std::string>& hosts, int64_t nowSeconds) {
    const std::string keyDirectory = AuthorityKeyDirectory(directory);
    for (const std::string& folder : {directory, keyDirectory}) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) return service::Fail("cannot create " + folder + ": " + ec.message());
        // Set on each run, so a folder that already existed with wider access is narrowed as well.
        if (::chmod(folder.c_str(), 0700) != 0) return service::Fail("cannot make " + folder + " owner-only");
    }
    const CertificateFiles files = InDirectory(directory);
    // Older versions kept the authority's key beside the certificates the service reads on
    // every start; it moves to its own folder.
    const std::string oldKey = directory + "/ca-key.pem";
    // An authority key already in the new folder wins, and the old copy is deleted.
    if (std::filesystem::exists(oldKey)) {
        std::error_code ec;
        if (!std::filesystem::exists(files.CaKey)) std::filesystem::rename(oldKey, files.CaKey, ec);
        else std::filesystem::remove(oldKey, ec);
        if (ec) return service::Fail("cannot move the authority key to " + keyDirectory + ": " + ec.message());
    }

    // A certificate that names a host outside the authority's constraints would be refused as a
    // whole, so such hosts (a public address, another domain) are left out of it.
    std::vector<std::string> named;
    for (const auto& host : hosts) {
        if (MayName(host)) named.push_back(host);
        else engine::Log::Warning("The local certificate does not name " + host + ": only localhost, .local names and "
                                  "loopback or private addresses are allowed");
    }

    std::string caPem;
    auto ca = std::make_unique<Crt>();
    // Replaces ca and caPem in place, so that the steps after it work with the new authority. A
    // fresh Crt is used because the old handle may already hold a certificate.
    auto makeAuthority = [&]() -> Result<void> {
        engine::Log::Info("Making the local certificate authority in " + directory);
        if (auto done = MakeAuthority(files, nowSeconds); !done.Ok()) return done;
        ca = std::make_unique<Crt>();
        if (!ReadFile(files.CaCertificate, caPem)) return service::Fail("cannot read the new certificate authority");
        if (auto done = ImportCrt(*ca, caPem, "certificate authority"); !done.Ok()) return done;
        // A new authority invalidates any older server certificate.
        std::error_code ec;
        // A failed removal is passed over: LeafIsCurrent would still reject the old certificate,
        // whose signature does not fit the new authority.
        std::filesystem::remove(files.Certificate, ec);
        return {};
    };
    bool made = false;
    // The order counts: the text must be read before it is imported, and imported before its end
    // date is looked at.
    if (!ReadFile(files.CaCertificate, caPem) || !ImportCrt(*ca, caPem, "certificate authority").Ok() ||
        !AuthorityIsCurrent(*ca, nowSeconds)) {
        if (auto done = makeAuthority(); !done.Ok()) return service::Fail(done.Error());
        made = true;
    }
    // The usual path on later starts: both certificates are kept and the authority key is not
    // opened.
    if (LeafIsCurrent(files, *ca, named, nowSeconds)) return files;

    // The key is read only here, when a certificate is to be made.
    Key caKey;
    auto readKey = [&]() {
        std::string keyPem;
        if (!ReadFile(files.CaKey, keyPem)) return false;
        gnutls_datum_t data{reinterpret_cast<unsigned char*>(keyPem.data()), static_cast<unsigned>(keyPem.size())};
        return gnutls_x509_privkey_import2(caKey.handle, &data, GNUTLS_X509_FMT_PEM, nullptr, 0) == 0;
    };
    // A kept authority cannot sign without its key, so it is replaced, once; phones then need the
    // new ca.pem. If the authority was made in this same call, the error is returned instead of
    // trying again.
    if (!readKey()) {
        if (made) return service::Fail("cannot read the new authority key " + files.CaKey);
        engine::Log::Warning("The authority key " + files.CaKey + " cannot be read; making a new authority");
        if (auto done = makeAuthority(); !done.Ok()) return service::Fail(done.Error());
        if (!readKey()) return service::Fail("cannot read the new authority key " + files.CaKey);
    }
    engine::Log::Info("Making the server certificate in " + directory);
    if (auto done = MakeLeaf(files, *ca, caKey, caPem, named, nowSeconds); !done.Ok()) return service::Fail(done.Error());
    return files;
}

}  // namespace server
