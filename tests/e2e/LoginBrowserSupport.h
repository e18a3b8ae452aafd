#pragma once
// Sign-in with a real browser for whole-system tests: headless Chromium is handed the address the
// sign-in activity opens, the service's own sign-in page is filled in and submitted inside it
// (through the browser's DevTools protocol), and the browser's return to the loopback listener
// signs the user in.

#include <gtest/gtest.h>

#include <libsoup/soup.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/LoginSupport.h"
#include "server/Certificates.h"
#include "server/pairing/BrowserRun.h"
#include "support/ChildProcess.h"

namespace account::testing {


// One DevTools connection to the browser's page: evaluates script text and gives back the value.
class PageConnection {
public:
    PageConnection() : _session(soup_session_new()) {}
    ~PageConnection() {
        if (_socket) {
            if (soup_websocket_connection_get_state(_socket) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(_socket, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
            g_object_unref(_socket);
        }
        g_object_unref(_session);
    }

    // The page's DevTools address from the browser's list of targets ("" while it has none).
    std::string PageAddress(int port) {
        SoupMessage* message = soup_message_new("GET", ("http://127.0.0.1:" + std::to_string(port) + "/json/list").c_str());
        GBytes* body = soup_session_send_and_read(_session, message, nullptr, nullptr);
        g_object_unref(message);
        if (!body) return "";
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
        const auto targets = nlohmann::json::parse(std::string(data ? data : "", size), nullptr, false);
        g_bytes_unref(body);
        if (!targets.is_array()) return "";
        for (const auto& target : targets)
            if (target.value("type", "") == "page") return target.value("webSocketDebuggerUrl", "");
        return "";
    }

    // Starts connecting; the frames of the test pump the default main context it completes on.
    void Connect(const std::string& address) {
        SoupMessage* message = soup_message_new("GET", address.c_str());
        soup_session_websocket_connect_async(
            _session, message, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer self) {
                auto* page = static_cast<PageConnection*>(self);
                page->_socket = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
                page->_connectDone = true;
                if (!page->_socket) return;
                soup_websocket_connection_set_max_incoming_payload_size(page->_socket, 0);
                g_signal_connect(page->_socket, "message",
                                 G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer self) {
                                     gsize size = 0;
                                     const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                                     static_cast<PageConnection*>(self)->OnMessage(std::string(data, size));
                                 }),
                                 self);
            },
            this);
        g_object_unref(message);
    }
    bool ConnectDone() const { return _connectDone; }
    bool Connected() const { return _socket != nullptr; }

    // Sends Runtime.evaluate; Result(id) has the value once the answer came.
    int Evaluate(const std::string& script) {
        const int id = ++_lastId;
        const nlohmann::json request = {
            {"id", id},
            {"method", "Runtime.evaluate"},
            {"params", {{"expression", script}, {"returnByValue", true}}}};
        soup_websocket_connection_send_text(_socket, request.dump().c_str());
        return id;
    }
    std::optional<nlohmann::json> Result(int id) const {
        if (_answerId != id) return std::nullopt;
        return _answer;
    }

private:
    void OnMessage(const std::string& text) {
        const auto message = nlohmann::json::parse(text, nullptr, false);
        if (!message.is_object() || !message.contains("id")) return;
        _answerId = message["id"].get<int>();
        _answer = message.contains("result") && message["result"].contains("result")
                      ? message["result"]["result"].value("value", nlohmann::json())
                      : nlohmann::json();
    }

    SoupSession* _session;
    SoupWebsocketConnection* _socket = nullptr;
    bool _connectDone = false;
    int _lastId = 0;
    int _answerId = 0;
    nlohmann::json _answer;
};

class LoginBrowserTest : public LoginTest {
protected:
    void TearDown() override {
        _page.reset();
        _browser.reset();
        LoginTest::TearDown();
    }

    // Starts headless Chromium on `url` with DevTools on a port of its choosing.
    bool OpenInChromium(const std::string& url) {
        const auto files = server::Certificates::InDirectory(server::Service::CertificatePath(_dir.Path() + "/service"));
        const std::string spki = server::test::BrowserRun::SpkiHash(files.Certificate);
        EXPECT_FALSE(spki.empty()) << files.Certificate;
        std::vector<std::string> arguments = {
            "--headless=new", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-default-apps", "--disable-extensions", "--no-first-run",
            "--no-default-browser-check", "--disable-dev-shm-usage", "--remote-debugging-address=127.0.0.1",
            "--remote-debugging-port=0", "--user-data-dir=" + _dir.Path() + "/chromium",
            "--ignore-certificate-errors-spki-list=" + spki};
        if (geteuid() == 0) arguments.push_back("--no-sandbox");
        arguments.push_back(url);
        _browser = std::make_unique<test::support::ChildProcess>(server::test::BrowserRun::FindChromium(), arguments, _dir.Path() + "/chromium.log");
        return _browser->Started();
    }

    // The browser's DevTools port, from the line it logs when it listens.
    int DevToolsPort() const {
        std::smatch match;
        const std::string log = _browser ? _browser->Output() : "";
        static const std::regex listening(R"(DevTools listening on ws://127\.0\.0\.1:(\d+)/)");
        return std::regex_search(log, match, listening) ? std::stoi(match[1]) : 0;
    }

    // Evaluates `script` in the page until it gives `wanted` (scripts that read the page while it
    // loads may give nothing at first); the last value it gave.
    nlohmann::json EvaluateUntil(const std::string& script, const std::function<bool(const nlohmann::json&)>& wanted,
                                 double seconds) {
        nlohmann::json last;
        FramesUntil(
            [&] {
                const int id = _page->Evaluate(script);
                if (!FramesUntil([&] { return _page->Result(id).has_value(); }, 5)) return false;
                last = *_page->Result(id);
                if (wanted(last)) return true;
                FramesFor(0.1);
                return false;
            },
            seconds);
        return last;
    }

    // The words the browser's sign-in page says last, for the person to go back to the app.
    static constexpr const char* BackToTheApp = "登录完成，可以回到 Stepback 了";

    // Skips (or, on CI, fails) the test where Chromium is not installed.
    static bool ChromiumMissing() {
        if (!server::test::BrowserRun::FindChromium().empty()) return false;
        if (std::getenv("CI")) ADD_FAILURE() << "Chromium is not installed on this CI machine (apt-get install chromium)";
        return true;
    }

    // Makes the sign-in activity open its address in headless Chromium; the address it opened.
    void OpenSignInPagesInChromium() {
        platform::SignInActivity::SetOpener([this](const std::string& url) {
            _opened = url;
            return OpenInChromium(url);
        });
    }

    // With the sign-in page open in Chromium (after "WxLogin"): connects to the page, fills in
    // `name` and `passphrase` as a person would and presses the button.
    void FillInTheSignInPage(const std::string& name, const std::string& passphrase) {
        ASSERT_FALSE(_opened.empty());
        int port = 0;
        ASSERT_TRUE(FramesUntil([&] { return (port = DevToolsPort()) != 0; }, 30)) << _browser->Output();
        std::string address;
        ASSERT_TRUE(FramesUntil([&] { return !(address = PageConnection().PageAddress(port)).empty(); }, 30));
        _page = std::make_unique<PageConnection>();
        _page->Connect(address);
        ASSERT_TRUE(FramesUntil([&] { return _page->ConnectDone(); }, 20));
        ASSERT_TRUE(_page->Connected());
        const auto form = EvaluateUntil("document.getElementById('passphrase') ? document.title : ''",
                                        [](const nlohmann::json& v) { return v.is_string() && !v.get<std::string>().empty(); },
                                        30);
        ASSERT_EQ(form, "登录 Stepback") << _browser->Output();
        const nlohmann::json fill = "document.getElementById('name').value = " + nlohmann::json(name).dump() +
                                    "; document.getElementById('passphrase').value = " + nlohmann::json(passphrase).dump() +
                                    "; document.querySelector('button[type=submit]').click(); 'sent'";
        const int submitted = _page->Evaluate(fill.get<std::string>());
        ASSERT_TRUE(FramesUntil([&] { return _page->Result(submitted).has_value(); }, 10));
    }

    // The text the browser's page shows once it says `wanted` (or what it showed last).
    std::string PageTextOnceItSays(const std::string& wanted) {
        const auto text = EvaluateUntil("document.body ? document.body.innerText : ''",
                                        [&](const nlohmann::json& v) {
                                            return v.is_string() && v.get<std::string>().find(wanted) != std::string::npos;
                                        },
                                        20);
        return text.is_string() ? text.get<std::string>() : text.dump();
    }

    std::string _opened;
    std::unique_ptr<test::support::ChildProcess> _browser;
    std::unique_ptr<PageConnection> _page;
};

}  // namespace account::testing
