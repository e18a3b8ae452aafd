#pragma once
// A running stepback-service for one test: a fresh data directory, loopback only, ports picked
// by the system, the seed catalogue without generated media (tests that need media files make
// them), a clock the test can move forward, and helpers to sign in and call the API. The store is
// the SQLite file, or a PostgreSQL database of the test's own in the PostgreSQL run (TestStore).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "server/HttpsClient.h"
#include "server/Service.h"
#include "server/TestStore.h"
#include "service/User.h"

namespace server::test {

class ServiceHarness {
public:
    // `adjust` may change the options before the start (limits, media generation).
    explicit ServiceHarness(const std::function<void(ServiceOptions&)>& adjust = {});
    ~ServiceHarness();

    bool Started() const { return _running != nullptr; }
    const std::string& StartError() const { return _startError; }
    RunningService& Running() { return *_running; }
    HttpsClient& Client() { return *_client; }
    const std::string& DataDirectory() const { return _dataDirectory; }
    // The PostgreSQL database of this test ("" in the SQLite run), for a second instance on it.
    std::string StoreUrl() const { return _store ? _store->Url() : ""; }

    // Moves the service's clock forward.
    void Advance(int64_t milliseconds) { _offsetMs += milliseconds; }
    // Stops the service's clock where it is (Advance still moves it), so that several requests
    // happen at the same millisecond.
    void Freeze();

    std::string ApiUrl(const std::string& path) const;      // path under /Workout
    std::string Url(const std::string& path) const;         // path on the API listener
    std::string PairingUrl(const std::string& path) const;  // path on the pairing listener

    // Posts the sign-in form; answers the code from the redirect, or "" (then `answer` tells why).
    std::string RequestCode(const std::string& name, const std::string& passphrase, HttpAnswer* answer = nullptr,
                            const std::string& avatar = "");
    // Form post and code exchange; fails the test when either step fails.
    service::User SignIn(const std::string& name, const std::string& passphrase = "secret-1");

    HttpAnswer Call(const std::string& method, const std::string& apiPath, const std::string& body,
                    const std::string& token);

private:
    std::string _dataDirectory;
    std::shared_ptr<std::atomic<int64_t>> _offsetMsShared = std::make_shared<std::atomic<int64_t>>(0);
    std::atomic<int64_t>& _offsetMs = *_offsetMsShared;
    // While not zero, the clock stands at this time plus the offset.
    std::shared_ptr<std::atomic<int64_t>> _frozenAtShared = std::make_shared<std::atomic<int64_t>>(0);
    std::unique_ptr<TestStore> _store;
    std::unique_ptr<RunningService> _running;
    std::unique_ptr<HttpsClient> _client;
    std::string _startError;
};

}  // namespace server::test
