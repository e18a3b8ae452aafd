// The pairing page on the pairing listener over real HTTPS on loopback: its files, their types and
// policy, and that the relay's WebSocket on the same path still answers.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "server/ServiceHarness.h"
#include "server/pairing/PairingPage.h"
#include "server/signal/SignalPeer.h"
#include "server/signal/SignalRelay.h"

namespace server::test {
namespace {

// Runs the service with the pairing page placed in front of the signalling relay and judges it
// from outside, by the status, headers and body of real answers. The fixture starts a service
// before each of its tests, and requests go through the harness's client to URLs built from the
// running port. Two tests do without the fixture: one starts a service with no relay behind the
// page, the other calls the policy builder directly with hosts a normal client would not send.
class PairingPageTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests use the running service
    // without checking it again.
    void SetUp() override {
        _service = std::make_unique<ServiceHarness>(
            [](ServiceOptions& o) { o.ConfigurePairingServer = PairingPage::After(SignalRelay::Configurer()); });
        ASSERT_TRUE(_service->Started()) << _service->StartError();
    }
    HttpAnswer Call(const std::string& method, const std::string& path) {
        HttpCall call;
        call.Method = method;
        call.Url = _service->PairingUrl(path);
        call.ContentType = "";
        return _service->Client().Send(call);
    }

    std::unique_ptr<ServiceHarness> _service;
};

TEST_F(PairingPageTest, ServesThePageAndItsFilesWithTheirTypesAndPolicy) {
    const std::string host = "localhost:" + std::to_string(_service->Running().Port());
    struct Case {
        std::string Path;
        std::string Type;
        std::string Contains;
    };
    // The query in the second case must not change which file is served. The script's fragment is
    // spelled like the ClientInfo field, so correcting it here alone would break the match.
    for (const Case& c : std::vector<Case>{
             {"/", "text/html; charset=utf-8", "远程摄像头"},
             {"/?clientId=practice-1", "text/html; charset=utf-8", "src=\"/pairing.js\""},
             {"/pairing.js", "text/javascript; charset=utf-8", "CleintRoleType"},
             {"/pairing.css", "text/css; charset=utf-8", ".state"},
         }) {
        SCOPED_TRACE(c.Path);
        const HttpAnswer answer = _service->Client().Get(_service->PairingUrl(c.Path));
        ASSERT_EQ(answer.Status, 200) << answer.Error << answer.Body;
        EXPECT_EQ(answer.Header("content-type"), c.Type);
        EXPECT_NE(answer.Body.find(c.Contains), std::string::npos);
        const std::string policy = answer.Header("content-security-policy");
        EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
        // The semicolon is part of the check: it proves that 'self' is the last source, as
        // "script-src 'self' https:;" would not match.
        EXPECT_NE(policy.find("script-src 'self';"), std::string::npos) << policy;
        EXPECT_NE(policy.find("connect-src 'self' wss://" + host + ";"), std::string::npos) << policy;
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << policy;
        // One search covers both 'unsafe-inline' and 'unsafe-eval', in whichever directive they
        // stand.
        EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
        EXPECT_EQ(answer.Header("x-content-type-options"), "nosniff");
    }
}

TEST_F(PairingPageTest, PageHasNoInlineScriptOrStyleAndLinksTheAuthority) {
    const HttpAnswer page = _service->Client().Get(_service->PairingUrl("/"));
    ASSERT_EQ(page.Status, 200) << page.Error;
    // Every script comes from a file: an inline one would be refused by the policy.
    const std::regex script("<script([^>]*)>");
    int scripts = 0;
    for (auto it = std::sregex_iterator(page.Body.begin(), page.Body.end(), script); it != std::sregex_iterator();
         ++it) {
        ++scripts;
        EXPECT_NE((*it)[1].str().find("src=\"/"), std::string::npos) << (*it).str();
    }
    // Without the count, a page that lost its script would pass, as the loop would check nothing.
    EXPECT_EQ(scripts, 1);
    EXPECT_FALSE(std::regex_search(page.Body, std::regex("</script>\\s*\\S+\\s*</script>")));
    // Finds event handler attributes: " onclick=" matches, while "button=" does not, for want of a
    // space before "on". Page text such as " one =" would match too.
    EXPECT_FALSE(std::regex_search(page.Body, std::regex("\\son[a-z]+\\s*=", std::regex::icase)));
    EXPECT_FALSE(std::regex_search(page.Body, std::regex("<style|\\sstyle\\s*=", std::regex::icase)));
    EXPECT_EQ(page.Body.find("javascript:"), std::string::npos);
    // The help for an untrusted certificate points at the listener's own authority files.
    EXPECT_NE(page.Body.find("href=\"/ca.crt\""), std::string::npos);
    // The closing quote keeps this apart from the link to /ca.crt.
    EXPECT_NE(page.Body.find("href=\"/ca\""), std::string::npos);
    EXPECT_EQ(_service->Client().Get(_service->PairingUrl("/ca.crt")).Status, 200);
    EXPECT_EQ(_service->Client().Get(_service->PairingUrl("/ca")).Status, 200);
}

TEST_F(PairingPageTest, OnlyGetAndHeadOfItsOwnPathsAreThePage) {
    const HttpAnswer head = Call("HEAD", "/");
    EXPECT_EQ(head.Status, 200) << head.Error;
    EXPECT_TRUE(head.Body.empty());
    EXPECT_EQ(head.Header("content-type"), "text/html; charset=utf-8");
    // Near misses of served paths: an extra segment, an unknown file, the usual name for the root,
    // and another letter case.
    for (const char* path : {"/pairing.js/x", "/nothing.js", "/index.html", "/PAIRING.JS"}) {
        SCOPED_TRACE(path);
        const HttpAnswer answer = _service->Client().Get(_service->PairingUrl(path));
        EXPECT_EQ(answer.Status, 404) << answer.Body;
        EXPECT_TRUE(answer.Header("content-security-policy").empty());
    }
    const HttpAnswer post = Call("POST", "/");
    // Which refusal a POST gets is left open; the next check makes sure that it does not carry the
    // page.
    EXPECT_NE(post.Status, 200);
    EXPECT_EQ(post.Body.find("远程摄像头"), std::string::npos);
    // The relay's paths stay the relay's (its client list wants its user's token).
    EXPECT_EQ(_service->Client().Get(_service->PairingUrl("/user/nobody/clients")).Status, 401);
}

TEST_F(PairingPageTest, TheWebSocketOnTheSamePathStillReachesTheRelay) {
    SignalContext context(_service->Running().CaCertificateFile());
    // The page answers a GET of this same path and query form, so only the upgrade sends the
    // request on to the relay.
    SignalPeer peer(context, "wss://localhost:" + std::to_string(_service->Running().Port()) + "/?clientId=x");
    EXPECT_TRUE(peer.Open()) << "no SocketConnectSuccess through the listener that serves the page";
}

TEST(PairingPageAlone, WithoutTheRelayTheRootIsStillThePageAndTakesNoWebSocket) {
    ServiceHarness service([](ServiceOptions& o) { o.ConfigurePairingServer = PairingPage::After(nullptr); });
    ASSERT_TRUE(service.Started()) << service.StartError();
    const HttpAnswer page = service.Client().Get(service.PairingUrl("/"));
    ASSERT_EQ(page.Status, 200) << page.Error << page.Body;
    EXPECT_NE(page.Body.find("远程摄像头"), std::string::npos);
    EXPECT_NE(page.Header("content-security-policy").find("default-src 'none'"), std::string::npos);
    // No relay: no WebSocket behind the page, and none of the relay's paths.
    HttpCall upgrade;
    // The handshake goes out as an ordinary HTTPS call, so that the refusal can be read as a
    // status and a body.
    upgrade.Url = service.PairingUrl("/");
    upgrade.ContentType = "";
    upgrade.Headers = {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Version", "13"},
                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    const HttpAnswer refused = service.Client().Send(upgrade);
    EXPECT_EQ(refused.Status, 404) << refused.Body;
    EXPECT_EQ(refused.Body.find("远程摄像头"), std::string::npos);
    // With the relay behind the page this path answers 401, so 404 shows that nothing takes it
    // here.
    EXPECT_EQ(service.Client().Get(service.PairingUrl("/user/nobody/clients")).Status, 404);
}

TEST(PairingPagePolicy, OnlyAPlainHostJoinsTheConnectSources) {
    struct Case {
        std::string Host;
        std::string Connect;
    };
    // The first three hosts are an IPv4 address, a bracketed IPv6 address and a name, each with
    // its port. In the others a semicolon would start a new directive, a space would add a source
    // and a line break would end the header. The 300 letters are all valid in a host, so only
    // their number can rule them out.
    for (const Case& c : std::vector<Case>{
             {"192.168.1.20:8080", "connect-src 'self' wss://192.168.1.20:8080;"},
             {"[fe80::1]:8080", "connect-src 'self' wss://[fe80::1]:8080;"},
             {"phone-host.local:8080", "connect-src 'self' wss://phone-host.local:8080;"},
             {"", "connect-src 'self';"},
             {"a.example; script-src *", "connect-src 'self';"},
             {"a.example 'unsafe-inline'", "connect-src 'self';"},
             {"a\r\nSet-Cookie: x", "connect-src 'self';"},
             {std::string(300, 'a'), "connect-src 'self';"},
         }) {
        SCOPED_TRACE(c.Host);
        const std::string policy = PairingPage::ContentSecurityPolicy(c.Host);
        // For a refused host the semicolon right after 'self' shows that no part of it was added
        // as a source.
        EXPECT_NE(policy.find(c.Connect), std::string::npos) << policy;
        EXPECT_NE(policy.find("script-src 'self';"), std::string::npos) << policy;
        EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
    }
}

}  // namespace
}  // namespace server::test
