/*
 * Starts a service on loopback with a temporary folder and a store of its own, and wraps the HTTPS
 * requests that tests send to it. The constructor does the whole setup; when the store or the
 * service fails it leaves a start error and no client, so a test has to check Started() before it
 * uses the URL or request helpers. The service's clock reads two shared atomics, which Advance and
 * Freeze change while it runs.
 */
#include "server/ServiceHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "server/FormCodec.h"
#include "service/Json.h"

namespace server::test {

ServiceHarness::ServiceHarness(const std::function<void(ServiceOptions&)>& adjust) {
    std::string pattern = (std::filesystem::temp_directory_path() / "stepback-service-test-XXXXXX").string();
    _dataDirectory = mkdtemp(pattern.data());
    ServiceOptions options;
    options.DataDirectory = _dataDirectory;
    options.Host = "127.0.0.1";
    options.ApiPort = 0;
    options.Port = 0;
    options.GenerateSampleMedia = false;
    options.Workers = 2;
    // The clock takes copies of the shared pointers rather than the harness itself, so both values
    // live as long as the clock does.
    auto offset = _offsetMsShared;
    auto frozenAt = _frozenAtShared;
    options.Clock = [offset, frozenAt]() {
        const int64_t frozen = frozenAt->load();
        const int64_t now = frozen != 0 ? frozen
                                        : std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count();
        return now + offset->load();
    };
    _store = TestStore::Make();
    if (!_store->Error().empty()) {
        _startError = "test database: " + _store->Error();
        return;
    }
    options.Storage.Url = _store->Url();
    // Runs after the harness has set its own values, so a test can replace them, such as
    // Storage.Url to join another harness's database.
    if (adjust) adjust(options);
    auto running = Service::Start(options);
    if (!running.Ok()) {
        _startError = running.Error();
        return;
    }
    _running = std::move(running).Value();
    _client = std::make_unique<HttpsClient>(_running->CaCertificateFile());
}

// The client goes before the service it talks to, and the service before its store. The explicit
// resets are needed because the members' own destructors would run only after remove_all.
ServiceHarness::~ServiceHarness() {
    _client.reset();
    _running.reset();
    _store.reset();
    std::error_code ec;
    std::filesystem::remove_all(_dataDirectory, ec);
}

// Stores the plain system time without the offset, since the clock adds that itself: after
// Advance(1000), freezing leaves the clock 1000 ms ahead.
void ServiceHarness::Freeze() {
    _frozenAtShared->store(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

std::string ServiceHarness::Url(const std::string& path) const {
    return "https://localhost:" + std::to_string(_running->ApiPort()) + path;
}

std::string ServiceHarness::ApiUrl(const std::string& path) const { return Url("/Workout" + path); }

std::string ServiceHarness::PairingUrl(const std::string& path) const {
    return "https://localhost:" + std::to_string(_running->Port()) + path;
}

std::string ServiceHarness::RequestCode(const std::string& name, const std::string& passphrase, HttpAnswer* out,
                                        const std::string& avatar) {
    HttpCall call;
    call.Method = "POST";
    call.Url = Url("/signin/authorize");
    call.ContentType = "application/x-www-form-urlencoded";
    call.Body = "redirect_uri=" + FormCodec::Escape("http://127.0.0.1:9/callback") + "&state=s1&name=" +
                FormCodec::Escape(name) + "&passphrase=" + FormCodec::Escape(passphrase);
    if (!avatar.empty()) call.Body += "&avatar=" + FormCodec::Escape(avatar);
    HttpAnswer answer = _client->Send(call);
    if (out) *out = answer;
    if (answer.Status != 303) return "";
    const std::string location = answer.Header("location");
    const std::string prefix = "http://127.0.0.1:9/callback?code=";
    if (location.rfind(prefix, 0) != 0) return "";
    // A location ending in callback?code=abc&state=s1 gives abc. Without an & the subtraction
    // still yields a huge length, which substr cuts to the rest of the string.
    const size_t end = location.find('&', prefix.size());
    return location.substr(prefix.size(), end - prefix.size());
}

service::User ServiceHarness::SignIn(const std::string& name, const std::string& passphrase) {
    HttpAnswer form;
    const std::string code = RequestCode(name, passphrase, &form);
    EXPECT_FALSE(code.empty()) << form.Status << " " << form.Body;
    HttpAnswer answer = _client->Get(ApiUrl("/api/users/wx-login?code=" + code));
    EXPECT_EQ(answer.Status, 200) << answer.Body;
    auto user = service::FromJson<service::User>(answer.Body);
    EXPECT_TRUE(user.Ok()) << answer.Body;
    return user.Ok() ? user.Value() : service::User{};
}

HttpAnswer ServiceHarness::Call(const std::string& method, const std::string& apiPath, const std::string& body,
                                const std::string& token) {
    HttpCall call;
    call.Method = method;
    call.Url = ApiUrl(apiPath);
    call.Body = body;
    call.Token = token;
    return _client->Send(call);
}

}  // namespace server::test
