// The service's parts that need no listener: routing, percent-decoding, range parsing, secrets,
// the schema's migrations and the certificates.

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/Certificates.h"
#include "server/Database.h"
#include "server/FormCodec.h"
#include "server/MediaFiles.h"
#include "server/Migrations.h"
#include "server/Router.h"
#include "server/Secrets.h"

namespace server::test {
namespace {

// Calls each part directly and compares the result with literal values: hand-filled requests go
// through Router::Dispatch, while the codec, the range parser and the secrets are plain function
// calls. The tests of the migrations, the database and the certificates work on real files, so
// each takes a new directory from TempDir and removes it as its last step. Within those tests the
// order of steps matters, since later steps rely on what earlier ones left on disk. ReadFile and
// LeafNames serve the certificate test, which tells a kept file from a remade one by its content.
std::string TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "stepback-unit-XXXXXX").string();
    return mkdtemp(pattern.data());
}

TEST(Router, MatchesParametersMethodsAndRest) {
    Router router;
    router.Add("GET", "/a/{id}/b", [](ApiRequest& r) { return ApiResponse::Text("get " + r.PathParameters[0]); });
    router.Add("PUT", "/a/{id}/b", [](ApiRequest& r) { return ApiResponse::Text("put " + r.PathParameters[0]); });
    // {*} takes the rest of the path with its slashes, "x/y.mp4" for /files/x/y.mp4, but needs
    // something to take: /files alone is a 404.
    router.Add("GET", "/files/{*}", [](ApiRequest& r) { return ApiResponse::Text(r.PathParameters[0]); });
    struct Case {
        std::string Method, Path;
        int Status;
        std::string Body;
    };
    // A known path with an unregistered method gives 405, an unknown path 404. HEAD falls back to
    // the GET route, fixed segments match in either case, and {id} does not match an empty
    // segment.
    const Case cases[] = {
        {"GET", "/a/7/b", 200, "get 7"},   {"PUT", "/A/x/B", 200, "put x"},  {"HEAD", "/a/7/b", 200, "get 7"},
        {"POST", "/a/7/b", 405, ""},       {"GET", "/a//b", 404, ""},        {"GET", "/a/7/b/c", 404, ""},
        {"GET", "/files/x/y.mp4", 200, "x/y.mp4"}, {"GET", "/files", 404, ""},
    };
    for (const auto& c : cases) {
        ApiRequest request;
        request.Method = c.Method;
        request.Path = c.Path;
        const ApiResponse response = router.Dispatch(request);
        EXPECT_EQ(response.Status, c.Status) << c.Method << " " << c.Path;
        // Rows that expect an error leave Body empty, and for them only the status is compared.
        if (!c.Body.empty()) {
            EXPECT_EQ(response.Body, c.Body);
        }
    }
}

TEST(FormCodec, DecodesAndEscapes) {
    std::vector<std::string> bare;
    // One input covers several rules: the first of two values for a name wins, so a stays 1; '+'
    // and %21 become a space and '!'; a name without '=' goes to the separate list.
    auto items = FormCodec::Decode("a=1&b=x+y%21&a=2&bare&c=%E4%BD%A0", &bare);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->at("a"), "1");
    EXPECT_EQ(items->at("b"), "x y!");
    EXPECT_EQ(items->at("c"), "你");
    EXPECT_EQ(bare, std::vector<std::string>{"bare"});
    // One bad escape refuses the whole input: digits that are not hex, an escape cut short, and an
    // encoded NUL.
    EXPECT_FALSE(FormCodec::Decode("a=%zz"));
    EXPECT_FALSE(FormCodec::Decode("a=%4"));
    EXPECT_FALSE(FormCodec::Decode("a=%00"));
    // Escape writes a space as %20, not '+', although Decode reads both forms.
    EXPECT_EQ(FormCodec::Escape("https://h/?x=1 2"), "https%3A%2F%2Fh%2F%3Fx%3D1%202");
    EXPECT_EQ(FormCodec::Html("<a href=\"x\">&'"), "&lt;a href=&quot;x&quot;&gt;&amp;&#39;");
}

TEST(MediaFiles, ParsesSingleRanges) {
    // Usable is false when the header yields no range at all. A well-formed range that selects
    // nothing is still returned, marked by First 1 and Last 0, so callers must tell the two apart.
    struct Case {
        std::string Header;
        bool Usable;
        int64_t First, Last;
    };
    // With 100 bytes the last offset is 99. A suffix counts back from the end, so -10 starts at
    // 100 - 10 = 90, and -1000 is held at 0. An end past the file is cut to 99, while a start at
    // 100 selects nothing.
    const Case cases[] = {
        {"bytes=0-0", true, 0, 0},        {"bytes=10-", true, 10, 99},      {"bytes=-10", true, 90, 99},
        {"bytes=-1000", true, 0, 99},     {"bytes=5-1000", true, 5, 99},    {"bytes=100-", true, 1, 0},
        {"bytes=-0", true, 1, 0},         {"bytes=9-3", false, 0, 0},       {"bytes=a-b", false, 0, 0},
        {"bytes=1-2,4-5", false, 0, 0},   {"lines=1-2", false, 0, 0},       {"bytes=-", false, 0, 0},
    };
    for (const auto& c : cases) {
        auto range = MediaFiles::ParseRange(c.Header, 100);
        ASSERT_EQ(range.has_value(), c.Usable) << c.Header;
        if (range) {
            EXPECT_EQ(range->First, c.First) << c.Header;
            EXPECT_EQ(range->Last, c.Last) << c.Header;
        }
    }
}

TEST(Secrets, TokensHashesAndPassphrases) {
    const std::string a = Secrets::NewToken();
    // 43 characters are what 32 bytes take in base64 without padding; the alphabet checked below
    // is the URL-safe one.
    EXPECT_EQ(a.size(), 43u);
    EXPECT_NE(a, Secrets::NewToken());
    EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
    EXPECT_EQ(Secrets::Sha256Hex("abc"), "ba7636373b41d9e2f21ad155e806639ad2ece9a3b7841b1c721466f4d865d212");
    const std::string stored = Secrets::HashPassphrase("open sesame");
    EXPECT_EQ(stored.find("open sesame"), std::string::npos);
    EXPECT_TRUE(Secrets::VerifyPassphrase("open sesame", stored));
    EXPECT_FALSE(Secrets::VerifyPassphrase("open sesamE", stored));
    // A stored value whose iteration count is not a number must fail verification rather than
    // throw.
    EXPECT_FALSE(Secrets::VerifyPassphrase("open sesame", "pbkdf2-sha256$x$00$00"));
    // Two hashes of one passphrase differ, so stored values cannot be compared with each other;
    // VerifyPassphrase is the way to check one.
    EXPECT_NE(stored, Secrets::HashPassphrase("open sesame")) << "salted";
}

TEST(Migrations, ApplyOnceAndRefuseNewerFiles) {
    const std::string dir = TempDir();
    {
        auto db = Database::Open(dir + "/a.db");
        ASSERT_TRUE(db.Ok()) << db.Error();
        ASSERT_TRUE(Migrations::Migrate(*db.Value()).Ok());
        EXPECT_EQ(Migrations::CurrentVersion(*db.Value()), Migrations::LatestVersion());
        ASSERT_TRUE(Migrations::Migrate(*db.Value()).Ok()) << "a second run changes nothing";
        auto journal = db.Value()->Query("PRAGMA journal_mode");
        ASSERT_TRUE(journal->Step());
        EXPECT_EQ(journal->ColumnText(0), "wal");
        // Stands for a file written by a later release. The scope then ends and closes the
        // database, so the next Open meets the version as stored on disk.
        ASSERT_TRUE(db.Value()->Execute("PRAGMA user_version = 999").Ok());
    }
    auto db = Database::Open(dir + "/a.db");
    auto refused = Migrations::Migrate(*db.Value());
    EXPECT_FALSE(refused.Ok());
    // Migrate must refuse here instead of treating 999 as up to date, since this build cannot know
    // that schema.
    EXPECT_NE(refused.Error().find("newer"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(Database, ValuesOnlyThroughBindings) {
    const std::string dir = TempDir();
    auto db = Database::Open(dir + "/b.db");
    ASSERT_TRUE(db.Ok());
    ASSERT_TRUE(db.Value()->Execute("CREATE TABLE t (v TEXT)").Ok());
    // Pasted into the SQL text, this would close the literal and drop the table; bound, it is only
    // data.
    const std::string hostile = "x'); DROP TABLE t; --";
    auto insert = db.Value()->Query("INSERT INTO t (v) VALUES (?1)");
    insert->Bind(1, hostile);
    ASSERT_TRUE(insert->Run());
    auto read = db.Value()->Query("SELECT v FROM t");
    ASSERT_TRUE(read->Step());
    // Reading the row back shows both that the table still exists and that the text was stored
    // unchanged.
    EXPECT_EQ(read->ColumnText(0), hostile);
    std::filesystem::remove_all(dir);
}

// Gives the whole content, or an empty string when the file cannot be opened.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Asks GnuTLS whether the PEM certificate covers the host, which may be a name or an IP address in
// text form.
bool LeafNames(const std::string& pem, const std::string& host) {
    gnutls_x509_crt_t crt;
    gnutls_x509_crt_init(&crt);
    // gnutls_datum_t holds a non-const pointer, hence the casts; it borrows the bytes of pem,
    // which outlive the import.
    gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                        static_cast<unsigned>(pem.size())};
    gnutls_x509_crt_import(crt, &data, GNUTLS_X509_FMT_PEM);
    const bool named = gnutls_x509_crt_check_hostname2(crt, host.c_str(), 0) != 0;
    gnutls_x509_crt_deinit(crt);
    return named;
}

TEST(Certificates, AuthorityIsKeptAndLeafFollowsTheHosts) {
    // The tls directory does not exist yet, so Ensure has to create it; the cleanup removes its
    // parent, the one TempDir made.
    const std::string dir = TempDir() + "/tls";
    const int64_t now = 1'800'000'000;
    auto first = Certificates::Ensure(dir, {"localhost", "127.0.0.1", "::1"}, now);
    ASSERT_TRUE(first.Ok()) << first.Error();
    const std::string ca = ReadFile(first.Value().CaCertificate);
    const std::string leaf = ReadFile(first.Value().Certificate);
    EXPECT_TRUE(LeafNames(leaf, "localhost"));
    EXPECT_TRUE(LeafNames(leaf, "127.0.0.1"));
    // Masks out the group-read bit, which must be clear on the private key file.
    EXPECT_EQ(std::filesystem::status(first.Value().Key).permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none);

    // Same hosts: nothing is made again.
    ASSERT_TRUE(Certificates::Ensure(dir, {"localhost", "127.0.0.1", "::1"}, now + 60).Ok());
    EXPECT_EQ(ReadFile(first.Value().Certificate), leaf);
    // A new LAN address: a new leaf from the same authority.
    ASSERT_TRUE(Certificates::Ensure(dir, {"localhost", "127.0.0.1", "::1", "10.1.2.3"}, now + 60).Ok());
    // Clients trust the authority, not the leaf, so keeping its file unchanged lets them accept
    // the new leaf without installing anything again.
    EXPECT_EQ(ReadFile(first.Value().CaCertificate), ca);
    EXPECT_NE(ReadFile(first.Value().Certificate), leaf);
    EXPECT_TRUE(LeafNames(ReadFile(first.Value().Certificate), "10.1.2.3"));
    // Near its end (397 days), the leaf is made again.
    const std::string current = ReadFile(first.Value().Certificate);
    ASSERT_TRUE(Certificates::Ensure(dir, {"localhost"}, now + 380LL * 24 * 3600).Ok());
    EXPECT_NE(ReadFile(first.Value().Certificate), current);
    std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
}

}  // namespace
}  // namespace server::test
