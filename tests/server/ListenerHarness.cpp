/*
 * Runs a real HTTPS listener inside the test process. The constructor makes a folder, gets
 * certificates into it and starts the listener; if either of the last two steps fails, the error
 * text is kept and the listener stays null, so a test checks Started first. The handlers have a
 * router each but share one answer counter and one WebSocket service.
 */
#include "server/ListenerHarness.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include "server/Certificates.h"

namespace server::test {
namespace {

// Routes through the test's router, counts Answer calls, and hands "/ws" upgrades to the test's
// service. Made and used on one listener thread.
class TestHandler final : public HttpHandler {
public:
    TestHandler(std::shared_ptr<std::atomic<int>> answers, std::shared_ptr<WebSocketService> webSockets)
        : _answers(std::move(answers)), _webSockets(std::move(webSockets)) {}

    // Filled by the factory before the handler is handed over. With several threads the test's
    // route function runs once for each, so whatever its routes capture is shared between them.
    Router Routes;

    Admission Admit(ApiRequest& request) override { return Routes.Admit(request); }
    ApiResponse Answer(ApiRequest& request, std::unique_ptr<BodySink> sink) override {
        // Counted before routing, so a call that ends in an error answer counts too.
        ++*_answers;
        return Routes.Answer(request, std::move(sink));
    }
    WebSocketService* WebSocketFor(const ApiRequest& request) override {
        return request.Path == "/ws" ? _webSockets.get() : nullptr;
    }

private:
    std::shared_ptr<std::atomic<int>> _answers;
    std::shared_ptr<WebSocketService> _webSockets;
};

}  // namespace

ListenerHarness::ListenerHarness(ListenerSetup setup) {
    std::string pattern = (std::filesystem::temp_directory_path() / "stepback-listener-test-XXXXXX").string();
    _folder = mkdtemp(pattern.data());
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    auto files = Certificates::Ensure(_folder + "/tls", {"localhost", "127.0.0.1"}, now);
    if (!files.Ok()) {
        _startError = files.Error();
        return;
    }
    _caFile = files.Value().CaCertificate;
    HttpListenerConfig config;
    config.Name = "test-http";
    config.Host = "127.0.0.1";
    config.Port = 0;
    config.Threads = setup.Threads;
    config.CertificateFile = files.Value().Certificate;
    config.KeyFile = files.Value().Key;
    config.Limits = setup.Limits;
    // The factory takes its own share of the counter, so handlers do not depend on the harness
    // object.
    auto answers = _answers;
    // Called on each listener thread before it accepts.
    auto factory = [answers, setup](ListenerLoop&, int) -> Result<std::unique_ptr<HttpHandler>> {
        auto handler = std::make_unique<TestHandler>(answers, setup.WebSockets);
        if (setup.Routes) setup.Routes(handler->Routes);
        return std::unique_ptr<HttpHandler>(std::move(handler));
    };
    auto started = HttpListener::Start(std::move(config), factory);
    if (!started.Ok()) {
        _startError = started.Error();
        return;
    }
    _listener = std::move(started).Value();
}

ListenerHarness::~ListenerHarness() {
    // The listener goes first, as its handlers may serve files from the folder.
    _listener.reset();
    std::error_code ec;
    std::filesystem::remove_all(_folder, ec);
}

}  // namespace server::test
