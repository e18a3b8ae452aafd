// The local certificate authority: what it may vouch for (name constraints that fit any LAN and
// nothing else), its two-year life and renewal, and its key in an owner-only folder of its own
// that is read only when a certificate is made.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <gnutls/x509.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/Certificates.h"

namespace server::test {
namespace {

constexpr int64_t kDay = 24 * 60 * 60;
// Every call to Ensure gets its time from this value, so the results do not depend on the
// machine's clock.
constexpr int64_t kNow = 1798761600;  // 2027-01-01

// Reads in binary, so that comparing two results compares the files byte for byte. A file that
// cannot be opened gives an empty string, which Pem then reports as not Ok.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns one GnuTLS certificate handle for the length of a scope. It is kept local and not copied,
// as two copies would free the same handle twice.
class Pem {
public:
    explicit Pem(const std::string& pem) {
        gnutls_x509_crt_init(&_crt);
        // The datum type has no const pointer, hence the cast; the import only reads the bytes. On
        // failure the handle stays initialised, so the destructor may free it either way.
        gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                            static_cast<unsigned>(pem.size())};
        _ok = gnutls_x509_crt_import(_crt, &data, GNUTLS_X509_FMT_PEM) == 0;
    }
    ~Pem() { gnutls_x509_crt_deinit(_crt); }
    bool Ok() const { return _ok; }
    gnutls_x509_crt_t Handle() const { return _crt; }

private:
    gnutls_x509_crt_t _crt = nullptr;
    bool _ok = false;
};

class Authority : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "stepback-ca-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer. The
        // certificates go one level down, in "tls", which leaves room for the key's folder beside
        // it under the same root that TearDown removes.
        _root = mkdtemp(pattern.data());
        directory = _root + "/tls";
    }
    void TearDown() override { std::filesystem::remove_all(_root); }

    std::string _root;
    std::string directory;
    const std::vector<std::string> hosts = {"localhost", "127.0.0.1", "::1", "192.168.1.20", "203.0.113.5",
                                            "phone.local", "example.com"};
};

TEST_F(Authority, VouchesOnlyForThisMachineAndTheLocalNetwork) {
    auto files = Certificates::Ensure(directory, hosts, kNow);
    ASSERT_TRUE(files.Ok()) << files.Error();
    Pem ca(Read(files.Value().CaCertificate));
    ASSERT_TRUE(ca.Ok());
    gnutls_x509_name_constraints_t constraints = nullptr;
    ASSERT_EQ(gnutls_x509_name_constraints_init(&constraints), 0);
    unsigned critical = 0;
    ASSERT_EQ(gnutls_x509_crt_get_name_constraints(ca.Handle(), constraints, 0, &critical), 0);
    // Critical means that a verifier which does not understand the constraints has to reject the
    // certificate instead of ignoring them.
    EXPECT_EQ(critical, 1u);
    struct Case {
        std::string Host;
        bool Permitted;
    };
    const std::vector<Case> cases = {
        {"localhost", true},     {"phone.local", true},  {"a.b.local", true},      {"example.com", false},
        {"localhost.com", false}, {"127.0.0.1", true},    {"10.1.2.3", true},       {"172.16.0.1", true},
        {"172.31.255.254", true}, {"172.32.0.1", false},  {"192.168.255.1", true},  {"192.169.0.1", false},
        {"8.8.8.8", false},       {"100.64.0.1", false},  {"::1", true},            {"fd12:3456::1", true},
        {"fc00::5", true},        {"2001:db8::1", false}, {"fe80::1", false},
    };
    for (const auto& c : cases) {
        unsigned char bytes[16];
        bool permitted = false;
        // Tries the host as IPv4, then as IPv6; whatever parses as neither is checked as a DNS
        // name. The buffer holds 16 bytes, enough for both kinds.
        if (inet_pton(AF_INET, c.Host.c_str(), bytes) == 1 || inet_pton(AF_INET6, c.Host.c_str(), bytes) == 1) {
            // Either parse can lead here, so the colon tells which one it was. The length matters
            // because GnuTLS takes 4 bytes as IPv4 and 16 as IPv6.
            const unsigned size = c.Host.find(':') != std::string::npos ? 16 : 4;
            gnutls_datum_t name{bytes, size};
            permitted = gnutls_x509_name_constraints_check(constraints, GNUTLS_SAN_IPADDRESS, &name) != 0;
        } else {
            gnutls_datum_t name{reinterpret_cast<unsigned char*>(const_cast<char*>(c.Host.data())),
                                static_cast<unsigned>(c.Host.size())};
            permitted = gnutls_x509_name_constraints_check(constraints, GNUTLS_SAN_DNSNAME, &name) != 0;
        }
        EXPECT_EQ(permitted, c.Permitted) << c.Host;
        // MayName has to agree with the constraints written into the certificate for every host,
        // so a change to one needs the same change in the other.
        EXPECT_EQ(Certificates::MayName(c.Host), c.Permitted) << c.Host;
    }
    gnutls_x509_name_constraints_deinit(constraints);

    // The server certificate leaves out what the authority may not vouch for, so it verifies.
    Pem leaf(Read(files.Value().Certificate));
    ASSERT_TRUE(leaf.Ok());
    gnutls_x509_crt_t trusted[] = {ca.Handle()};
    unsigned status = 0;
    // Time checks are off because the certificates are dated from kNow, not from the real clock.
    // The return value only says that the check ran; the verdict is in status, where 0 means no
    // objection.
    ASSERT_EQ(gnutls_x509_crt_verify(leaf.Handle(), trusted, 1, GNUTLS_VERIFY_DISABLE_TIME_CHECKS, &status), 0);
    EXPECT_EQ(status, 0u);
    // These functions return nonzero for a match and 0 for none, the opposite of the GnuTLS calls
    // above that return 0 for success.
    EXPECT_NE(gnutls_x509_crt_check_hostname2(leaf.Handle(), "phone.local", 0), 0u);
    EXPECT_EQ(gnutls_x509_crt_check_hostname2(leaf.Handle(), "example.com", 0), 0u);
    unsigned char lan[4] = {192, 168, 1, 20}, outside[4] = {203, 0, 113, 5};
    EXPECT_NE(gnutls_x509_crt_check_ip(leaf.Handle(), lan, 4, 0), 0u);
    EXPECT_EQ(gnutls_x509_crt_check_ip(leaf.Handle(), outside, 4, 0), 0u);
}

TEST_F(Authority, LivesTwoYearsAndIsRenewedSixtyDaysBeforeItsEnd) {
    auto files = Certificates::Ensure(directory, hosts, kNow);
    ASSERT_TRUE(files.Ok()) << files.Error();
    const std::string first = Read(files.Value().CaCertificate);
    {
        Pem ca(first);
        ASSERT_TRUE(ca.Ok());
        // Allows one day either side of 730, so the exact start and rounding of the validity do
        // not matter.
        EXPECT_LE(gnutls_x509_crt_get_expiration_time(ca.Handle()), kNow + 731 * kDay);
        EXPECT_GE(gnutls_x509_crt_get_expiration_time(ca.Handle()), kNow + 729 * kDay);
    }
    struct Case {
        int64_t Day;
        bool Renewed;
    };
    // 669 days on, 61 remain: kept; 671 days on, 59 remain: a new authority and server certificate.
    for (const Case& c : std::vector<Case>{{300, false}, {669, false}, {671, true}}) {
        auto again = Certificates::Ensure(directory, hosts, kNow + c.Day * kDay);
        ASSERT_TRUE(again.Ok()) << again.Error();
        const std::string now = Read(again.Value().CaCertificate);
        EXPECT_EQ(now != first, c.Renewed) << "day " << c.Day;
        Pem ca(now);
        Pem leaf(Read(again.Value().Certificate));
        gnutls_x509_crt_t trusted[] = {ca.Handle()};
        unsigned status = 0;
        // The server certificate must verify against the authority stored beside it on each day,
        // so a renewal has to replace both together.
        ASSERT_EQ(gnutls_x509_crt_verify(leaf.Handle(), trusted, 1, GNUTLS_VERIFY_DISABLE_TIME_CHECKS, &status), 0);
        EXPECT_EQ(status, 0u) << "day " << c.Day;
    }
}

TEST_F(Authority, KeepsItsKeyApartAndReadsItOnlyToMakeACertificate) {
    auto files = Certificates::Ensure(directory, hosts, kNow);
    ASSERT_TRUE(files.Ok()) << files.Error();
    const std::string key = files.Value().CaKey;
    // The folder lies beside "tls", not inside it.
    EXPECT_EQ(std::filesystem::path(key).parent_path(), std::filesystem::path(_root) / "authority");
    EXPECT_FALSE(std::filesystem::exists(directory + "/ca-key.pem"));
    struct stat info {};
    ASSERT_EQ(::stat((_root + "/authority").c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits, so none of those may be set either.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const std::string ca = Read(files.Value().CaCertificate);

    // While the server certificate is good, a start does not need the key at all.
    std::filesystem::rename(key, _root + "/key-aside.pem");
    auto withoutKey = Certificates::Ensure(directory, hosts, kNow + kDay);
    ASSERT_TRUE(withoutKey.Ok()) << withoutKey.Error();
    EXPECT_EQ(Read(withoutKey.Value().CaCertificate), ca);
    // Shows that no new key was written in place of the one set aside.
    EXPECT_FALSE(std::filesystem::exists(key));

    // The layout of older versions (the key beside the certificates) moves to the key's folder,
    // and a new host is signed with that same authority.
    std::filesystem::rename(_root + "/key-aside.pem", directory + "/ca-key.pem");
    std::vector<std::string> more = hosts;
    // A permitted address that the present server certificate does not name, so Ensure has to sign
    // a new one and therefore needs the key.
    more.push_back("10.0.0.7");
    auto moved = Certificates::Ensure(directory, more, kNow + kDay);
    ASSERT_TRUE(moved.Ok()) << moved.Error();
    EXPECT_TRUE(std::filesystem::exists(key));
    EXPECT_FALSE(std::filesystem::exists(directory + "/ca-key.pem"));
    // An unchanged authority certificate shows that the moved key was used again and not replaced
    // by a new pair.
    EXPECT_EQ(Read(moved.Value().CaCertificate), ca);
    Pem leaf(Read(moved.Value().Certificate));
    unsigned char added[4] = {10, 0, 0, 7};
    EXPECT_NE(gnutls_x509_crt_check_ip(leaf.Handle(), added, 4, 0), 0u);
}

}  // namespace
}  // namespace server::test
