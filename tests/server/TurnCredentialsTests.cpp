// The service's TURN relay credentials: the TURN REST API form coturn checks (HMAC-SHA1 of the
// user name under the shared secret, the expiry in the user name), what relay options are taken,
// and the stepback-service flags that set them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/CommandLine.h"
#include "server/TurnCredentials.h"

namespace server::test {
namespace {

// Pins the relay credentials at two levels: TurnCredentials directly, for the password, the user
// name and the option checks, and CommandLine::Parse, for the flags that fill the same
// TurnOptions. Relay() supplies valid options that the direct tests use as they are or vary, and a
// fixed clock value lets expected user names be written out in full. The refusal tables pair an
// input with a fragment of the error it must give, and their loops also search that error for the
// secret. The flag test reads its secrets from real files, which the fixture keeps in a temporary
// directory.
constexpr const char* Secret = "north-wind-4a91c2e7d5b3f608";

// Returns a fresh copy on every call, so a test may change a field without touching the others'
// options. The literal user names below depend on the 3600 seconds set here.
TurnOptions Relay() {
    TurnOptions options;
    options.Urls = {"turn:turn.example.org:3478", "turn:turn.example.org:3478?transport=tcp"};
    options.Secret = Secret;
    options.LifetimeSeconds = 3600;
    return options;
}

TEST(TurnCredentials, PasswordIsBase64OfHmacSha1OfTheUserName) {
    // RFC 2202, test case 2: HMAC-SHA1("Jefe", "what do ya want for nothing?") =
    // effcdf6ae5eb2fa2d27416d5f184df9c259a7c79.
    EXPECT_EQ(TurnCredentials::Password("Jefe", "what do ya want for nothing?"), "7/ogkrQdA2RRlHpI4FJavBTpdNk=");
    // A user name of the relay's form, as coturn 4.6 accepted it with static-auth-secret=s3cret.
    EXPECT_EQ(TurnCredentials::Password("s3cret", "1798210952:probe"), "ubBr8f5wF8JZ9m1JeAqlpKiYSxy=");
    // Keys longer than the hash's block are hashed first (RFC 2202, test case 6:
    // aa4ae5e15272d00e95705637ce8a3b55ed402112).
    EXPECT_EQ(TurnCredentials::Password(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
              "qkrl4VJy0A6VcFY3zoo7Ve1AIRI=");
    // The expiry is part of the signed text, so moving it by a single second must give another
    // password; a client cannot prolong its grant by editing the user name.
    EXPECT_NE(TurnCredentials::Password("s3cret", "1798210952:probe"),
              TurnCredentials::Password("s3cret", "1798210953:probe"));
}

TEST(TurnCredentials, TheUserNameCarriesTheExpiryAndTheId) {
    const int64_t now = 1'800'000'000;
    // The expiry is now plus the lifetime: 1800000000 + 3600 = 1800003600.
    const TurnGrant grant = TurnCredentials::Make(Relay(), "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab", now);
    EXPECT_EQ(grant.Username, "1800003600:6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab");
    // Recomputed from the returned name, so the name must be final before it is signed; cleaning
    // or cutting it afterwards would break the match.
    EXPECT_EQ(grant.Password, TurnCredentials::Password(Secret, grant.Username));
    EXPECT_EQ(grant.Urls, Relay().Urls);
    EXPECT_EQ(grant.LifetimeSeconds, 3600);
    // Another lifetime moves the expiry, and with it the password.
    TurnOptions shortLived = Relay();
    shortLived.LifetimeSeconds = 60;
    const TurnGrant soon = TurnCredentials::Make(shortLived, "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab", now);
    EXPECT_EQ(soon.Username, "1800000060:6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab");
    EXPECT_NE(soon.Password, grant.Password);
    EXPECT_EQ(soon.LifetimeSeconds, 60);
    // Whatever a client calls itself, the user name stays one the relay and ICE agents take: the
    // expiry is the part before the first ':', and nothing but plain characters follow.
    const TurnGrant odd = TurnCredentials::Make(Relay(), "phone:1 ü\n@x", now);
    // Replacement works byte by byte: the ':' becomes one '_', and after the '1' the space, the
    // two UTF-8 bytes of 'ü', the newline and the '@' become five.
    EXPECT_EQ(odd.Username, "1800003600:phone_1_____x");
    EXPECT_EQ(odd.Username.find('\n'), std::string::npos);
    // Ten digits of expiry and the ':' make 11; the 500-character id is cut to 128.
    EXPECT_EQ(TurnCredentials::Make(Relay(), std::string(500, 'a'), now).Username.size(), 11u + 128u);
    // The secret is in no part of what a client gets.
    for (const std::string& part : {grant.Username, grant.Password})
        EXPECT_EQ(part.find(Secret), std::string::npos);
}

TEST(TurnCredentials, RelayOptionsAreCheckedWithoutShowingTheSecret) {
    // Default options pass because running without a relay is a valid setup; a secret without any
    // address, the first case below, is not.
    EXPECT_TRUE(TurnCredentials::Check({}).Ok());
    EXPECT_TRUE(TurnCredentials::Check(Relay()).Ok());
    TurnOptions other = Relay();
    other.Urls = {"turns:[2001:db8::1]:5349", "turn:10.0.0.1:3478?transport=udp"};
    EXPECT_TRUE(TurnCredentials::Check(other).Ok());

    // Says is a fragment of the expected error, not the whole message, so the wording around it
    // may change.
    struct Case {
        std::vector<std::string> Urls;
        std::string Secret;
        int Lifetime;
        std::string Says;
    };
    // Each row breaks one thing and leaves the rest valid, so the fragment shows which check
    // refused it. The lifetimes sit on both sides of the accepted range: 59 is one second below
    // the least, and 8 days is above the most.
    const std::vector<Case> cases = {
        {{}, Secret, 3600, "no relay address"},
        {{"stun:turn.example.org:3478"}, Secret, 3600, "is not a relay address"},
        {{"https://turn.example.org"}, Secret, 3600, "is not a relay address"},
        {{"turn:"}, Secret, 3600, "is not a relay address"},
        {{"turn:user:pass@turn.example.org"}, Secret, 3600, "is not a relay address"},
        {{"turn:turn.example.org:3478?transport=sctp"}, Secret, 3600, "is not a relay address"},
        {{"turn:turn example.org"}, Secret, 3600, "is not a relay address"},
        {{"turn:turn.example.org:3478"}, "", 3600, "secret is missing"},
        {{"turn:turn.example.org:3478"}, "short-one", 3600, "shorter than 16"},
        {{"turn:turn.example.org:3478"}, std::string(Secret) + "\n", 3600, "control character"},
        {{"turn:turn.example.org:3478"}, Secret, 59, "lifetime"},
        {{"turn:turn.example.org:3478"}, Secret, 8 * 24 * 3600, "lifetime"},
    };
    for (const Case& c : cases) {
        // Filled by position, so this relies on TurnOptions declaring its addresses, secret and
        // lifetime in that order.
        TurnOptions options{c.Urls, c.Secret, c.Lifetime};
        const auto checked = TurnCredentials::Check(options);
        ASSERT_FALSE(checked.Ok()) << c.Says;
        EXPECT_NE(checked.Error().find(c.Says), std::string::npos) << checked.Error();
        // Looking for the first 8 characters also catches an error that quotes only the start of
        // the secret. The length guard matters because find() reports an empty string at position
        // 0, which would look like a leak.
        if (c.Secret.size() >= 8) {
            EXPECT_EQ(checked.Error().find(c.Secret.substr(0, 8)), std::string::npos) << checked.Error();
        }
    }
}

// Gives the test a directory of its own for secret files, made before the body runs and removed
// after it.
class TurnFlagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "stepback-turn-flags-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, hence the writable string; _dir is
        // set only once the directory exists.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::filesystem::remove_all(_dir, ec);
    }
    // Writes the text byte for byte and returns the path. The temporary stream is destroyed at the
    // end of its statement, so the content is flushed and closed before a caller hands the path to
    // the parser.
    std::string File(const std::string& name, const std::string& text) const {
        const std::string path = _dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string _dir;
};

TEST_F(TurnFlagsTest, TheServiceTakesItsRelayFromFlagsAndTheSecretFromAFile) {
    // The file ends in a newline, yet the parsed secret must equal Secret without it. The line end
    // has to go before the options are checked, since a control character in a secret is refused.
    const std::string secretFile = File("turn-secret", std::string(Secret) + "\n");
    auto line = CommandLine::Parse({"--turn-url", "turn:10.0.0.1:3478", "--turn-url", "turn:10.0.0.1:3478?transport=tcp",
                                    "--turn-secret-file", secretFile, "--turn-lifetime", "900"});
    ASSERT_TRUE(line.Ok()) << line.Error();
    const TurnOptions& turn = line.Value().Options.Turn;
    // A repeated --turn-url adds an address instead of replacing the last one, and the order given
    // is kept.
    EXPECT_EQ(turn.Urls, (std::vector<std::string>{"turn:10.0.0.1:3478", "turn:10.0.0.1:3478?transport=tcp"}));
    EXPECT_EQ(turn.Secret, Secret);
    EXPECT_EQ(turn.LifetimeSeconds, 900);
    // Without the flags: no relay, an hour when one is given.
    auto plain = CommandLine::Parse({});
    ASSERT_TRUE(plain.Ok()) << plain.Error();
    EXPECT_TRUE(plain.Value().Options.Turn.Urls.empty());
    EXPECT_TRUE(plain.Value().Options.Turn.Secret.empty());
    EXPECT_EQ(plain.Value().Options.Turn.LifetimeSeconds, 3600);
    EXPECT_NE(CommandLine::Usage().find("--turn-secret-file"), std::string::npos);

    struct Case {
        std::vector<std::string> Arguments;
        std::string Says;
    };
    // The File calls run while the table is built, so those files exist before the first Parse. A
    // file holding just a newline counts as empty, because nothing is left once the line end is
    // dropped.
    const std::vector<Case> cases = {
        {{"--turn-url", "turn:10.0.0.1:3478"}, "secret is missing"},
        {{"--turn-secret-file", secretFile}, "no relay address"},
        {{"--turn-url", "turn:10.0.0.1:3478", "--turn-secret-file", _dir + "/absent"}, "--turn-secret-file: " + _dir + "/absent cannot be read"},
        {{"--turn-url", "turn:10.0.0.1:3478", "--turn-secret-file", File("empty", "\n")}, "is empty"},
        {{"--turn-url", "turn:10.0.0.1:3478", "--turn-secret-file", File("weak", "abc\n")}, "shorter than 16"},
        {{"--turn-url", "10.0.0.1:3478", "--turn-secret-file", secretFile}, "is not a relay address"},
        {{"--turn-url", "turn:10.0.0.1:3478", "--turn-secret-file", secretFile, "--turn-lifetime", "10"}, "--turn-lifetime: a whole number from 60"},
        {{"--turn-url"}, "--turn-url: needs a value"},
    };
    for (const Case& c : cases) {
        auto refused = CommandLine::Parse(c.Arguments);
        ASSERT_FALSE(refused.Ok()) << c.Says;
        EXPECT_NE(refused.Error().find(c.Says), std::string::npos) << refused.Error();
        // The parser's errors are meant to be shown to whoever starts the service, so even a
        // refusal after the file was read must not repeat its content.
        EXPECT_EQ(refused.Error().find(Secret), std::string::npos) << refused.Error();
    }
}

}  // namespace
}  // namespace server::test
