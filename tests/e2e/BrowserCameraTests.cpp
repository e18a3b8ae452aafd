// The whole road from a phone's browser to the practice screen: the real `stepback` binary runs
// headless on the practice screen with its in-process service listening on every address of a
// network namespace the test makes (lo plus a veth pair, nothing else), the remote-camera panel
// registers, and headless Chromium with its fake camera opens the pairing link it reads off the
// app's screenshot (the app's client id and the secret of that showing of the code) at the veth
// address. The page offers on its own; the app shows the browser's picture in the third picture
// (the log's OnTrack and OnVideoReceived, and the screenshots' pixels in the third picture's
// place, which turn to Chromium's green pattern). Once with a signed-in user, once signed out
// (a guest group of the app's random user id). Chromium and ICE skip loopback, hence the namespace.

#include <glib.h>
#include <gtest/gtest.h>
#include <zbar.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/PngWriter.h"
#include "server/Certificates.h"
#include "server/Service.h"
#include "server/pairing/BrowserRun.h"
#include "server/pairing/NetworkNamespace.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "support/ChildProcess.h"
#include "support/SignIn.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using server::test::BrowserOptions;
using server::test::BrowserRun;
using server::test::NamespaceRun;
using server::test::NetworkNamespace;
using test::support::ChildProcess;

// Inside the namespace nothing else listens, so the usual ports are free.
constexpr int ApiPort = 8443;
constexpr int PairingPort = 8080;
// The headless display in canvas pixels.
constexpr int ShotWidth = 390;
constexpr int ShotHeight = 844;

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The text of the first QR code zbar finds in a screenshot, or empty: what a phone's camera app
// reads off the screen.
std::string DecodeQr(const render::RgbaImage& shot) {
    using namespace zbar;
    std::vector<unsigned char> gray(static_cast<size_t>(shot.Width) * static_cast<size_t>(shot.Height));
    for (size_t i = 0; i < gray.size(); ++i) {
        const unsigned char* p = &shot.Pixels[i * 4];
        gray[i] = static_cast<unsigned char>((p[0] * 30 + p[1] * 59 + p[2] * 11) / 100);
    }
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, static_cast<unsigned>(shot.Width), static_cast<unsigned>(shot.Height));
    zbar_image_set_data(image, gray.data(), gray.size(), nullptr);
    std::string data;
    if (zbar_scan_image(scanner, image) > 0)
        if (const zbar_symbol_t* symbol = zbar_image_first_symbol(image)) data = zbar_symbol_get_data(symbol);
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return data;
}

// Share of the pixels in a rectangle of a screenshot that are green as Chromium's fake camera
// draws its picture (a green field with a bright green disc), which neither the app's synthetic
// camera nor the panel shows.
double GreenShare(const render::RgbaImage& image, int x0, int y0, int x1, int y1) {
    int green = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t p = image.At(x, y);
            const int r = (p >> 24) & 0xFF, g = (p >> 16) & 0xFF, b = (p >> 8) & 0xFF;
            green += g > 100 && r < 100 && b < 60 && g > r + 60 ? 1 : 0;
            ++all;
        }
    return all ? static_cast<double>(green) / all : 0;
}

class BrowserCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!NetworkNamespace::Inside()) return;
        const std::string network = NetworkNamespace::SetUp();
        ASSERT_TRUE(network.empty()) << network;
        std::string pattern = (fs::temp_directory_path() / "stepback-e2e-browser-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        _dir = pattern;
        _data = _dir + "/data";
    }
    void TearDown() override {
        _browser.reset();
        _app.reset();
        if (!_dir.empty() && !HasFailure()) {
            std::error_code ec;
            fs::remove_all(_dir, ec);
        }
    }

    // The outer run: the case again, inside a namespace of its own.
    void RunInNamespace() {
        if (BrowserRun::FindChromium().empty()) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium)";
        const NamespaceRun run = NetworkNamespace::RunCurrentTest();
        if (run.Result == NamespaceRun::Outcome::Skipped) GTEST_SKIP() << run.Output;
        EXPECT_TRUE(run.Result == NamespaceRun::Outcome::Passed) << "inside the network namespace:\n" << run.Output;
    }

    // The app's data directory with the service's database and certificates (the service runs
    // once in the test to make them), and the Store configured on it. Returns the app's client id.
    std::string PrepareTheApp() {
        {
            server::ServiceOptions options;
            options.DataDirectory = _data + "/service";
            options.Host = NetworkNamespace::ServiceAddress;
            options.ApiPort = 0;
            options.Port = 0;
            options.GenerateSampleMedia = false;
            auto running = server::Service::Start(options);
            EXPECT_TRUE(running.Ok()) << running.Error();
            if (!running.Ok()) return {};
        }
        auto settings = service::Settings::Defaults();
        EXPECT_TRUE(settings.Set("data_dir", _data).Ok());
        service::Store::Configure(std::move(settings));
        return service::Store::DeviceUniqueId();
    }

    // A signed-in user in the app's data directory, known to the service's database there: the
    // account's token goes into User.json as a sign-in leaves it. Returns the app's client id.
    std::string SignInTheApp() {
        if (PrepareTheApp().empty()) return {};
        auto user = std::make_shared<service::User>(test::support::SignInDirectly(_data + "/service", "browser-camera"));
        EXPECT_TRUE(user->Id && user->AccessToken);
        if (!user->Id || !user->AccessToken) return {};
        EXPECT_TRUE(service::Store::UpdateUser(user));
        return service::Store::DeviceUniqueId();
    }

    fs::path Shot(int index) const {
        char name[32];
        std::snprintf(name, sizeof name, "shot-%03d.png", index);
        return fs::path(_dir) / name;
    }
    // The highest screenshot index written so far (-1: none).
    int LastShot() const {
        int last = -1;
        while (fs::exists(Shot(last + 1))) ++last;
        return last;
    }
    render::RgbaImage ReadShot(int index) const {
        auto image = render::PngWriter::Read(Shot(index).string());
        EXPECT_TRUE(image.Ok()) << Shot(index) << ": " << image.Error();
        return image.Ok() ? image.Value() : render::RgbaImage{};
    }

    // Opens the practice screen and its remote-camera panel, then takes a screenshot a second.
    void StartApp() {
        std::string script = "wait 2\n"
                             "tap DelayCamera/Canvas/TopMenuPanel/AddBtn\n";
        for (int i = 0; i < 200; ++i) {
            char step[48];
            std::snprintf(step, sizeof step, "wait 1\nscreenshot shot-%03d.png\n", i);
            script += step;
        }
        const std::string scriptFile = _dir + "/script.txt";
        {
            std::FILE* f = std::fopen(scriptFile.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(script.c_str(), f);
            std::fclose(f);
        }
        const std::vector<std::pair<std::string, std::string>> sets = {
            {"data_dir", _data},
            {"camera", "synthetic"},
            {"local_service", "on"},
            // The service serves this (namespace's) machine on every address; the app itself goes
            // through loopback, the browser through the veth pair.
            {"local_service_bind", "0.0.0.0"},
            {"service_host", "127.0.0.1"},
            {"api_port", std::to_string(ApiPort)},
            {"signal_port", std::to_string(PairingPort)},
            {"pairing_host", NetworkNamespace::ServiceAddress},
            {"stun_host", ""},
            {"turn_host", ""},
        };
        std::vector<std::string> arguments = {"--headless", "--open", "DelayCamera", "--script", scriptFile};
        for (const auto& [name, value] : sets) {
            arguments.push_back("--set");
            arguments.push_back(name + "=" + value);
        }
        ChildProcess::Options run;
        // The namespace run's marker is no setting of the app's (STEPBACK_<NAME> are settings).
        run.Unset = {"STEPBACK_PAIRING_IN_NAMESPACE"};
        // The screenshots land in the app's working folder.
        run.WorkingDirectory = _dir;
        _app = std::make_unique<ChildProcess>(STEPBACK_BINARY, arguments, fs::path(_dir) / "app-output.txt", run);
        ASSERT_TRUE(_app->Started());
    }

    std::string AppLog() const { return _app ? "app output:\n" + _app->Output() : std::string(); }
    std::string BrowserLog() const { return _browser ? "browser log:\n" + _browser->Log() : std::string(); }

    // The phases of a run, in order.

    // The panel is up: the local service runs on the namespace's addresses and the panel's
    // WebSocket is open.
    void WaitForThePanel() {
        ASSERT_TRUE(WaitFor([&] { return _app->OutputContains("Connection open!") || !_app->Running(); }, 60))
            << AppLog();
        ASSERT_TRUE(_app->Running()) << AppLog();
        _panelUp = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitFor([&] { return LastShot() >= 1; }, 30)) << AppLog();
    }

    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }

    // What the panel's QR code says, as a phone that scans it reads it: the app's client id and
    // the secret of this showing of the code.
    void ScanTheCode(const std::string& clientId, std::string& scanned) {
        ASSERT_TRUE(WaitFor(
            [&] {
                const int last = LastShot();
                if (last >= 0) scanned = DecodeQr(ReadShot(last));
                return !scanned.empty();
            },
            30))
            << "no readable QR code on the panel; " << AppLog();
        const std::string prefix = "https://" + std::string(NetworkNamespace::ServiceAddress) + ":" +
                                   std::to_string(PairingPort) + "/?clientId=" + clientId + "&pairing=";
        ASSERT_EQ(scanned.rfind(prefix, 0), 0u) << scanned;
        EXPECT_EQ(scanned.size(), prefix.size() + 22) << scanned;  // 16 random bytes as base64url
    }

    void OpenInTheBrowser(const std::string& link) {
        const auto files = server::Certificates::InDirectory(server::Service::CertificatePath(_data + "/service"));
        BrowserOptions options;
        options.Url = link;
        options.SpkiHash = BrowserRun::SpkiHash(files.Certificate);
        ASSERT_FALSE(options.SpkiHash.empty()) << "cannot read " << files.Certificate;
        _browser = std::make_unique<BrowserRun>(BrowserRun::FindChromium(), options);
        ASSERT_TRUE(_browser->Started()) << _browser->Error();
    }

    // The page's offer comes on its own; its picture reaches the screen's third picture, where the
    // panel and the app's own camera (screenshot `before`) were.
    void ExpectTheBrowsersPicture(int before) {
        ASSERT_TRUE(WaitFor([&] { return _app->OutputContains("OnVideoReceived") || !_app->Running(); }, 90))
            << AppLog() << "\n" << BrowserLog();
        ASSERT_TRUE(_app->Running()) << AppLog();
        const int received = LastShot();
        const std::string log = _app->Output();
        EXPECT_NE(log.find("OnTrack"), std::string::npos) << AppLog();
        EXPECT_TRUE(_browser->LogContains("stepback-pairing: offer-sent")) << BrowserLog();

        // A few seconds of the picture on screen.
        ASSERT_TRUE(WaitFor([&] { return LastShot() >= received + 4; }, 30)) << AppLog();
        const render::RgbaImage ownCamera = ReadShot(before);
        const render::RgbaImage remote = ReadShot(received + 3);
        ASSERT_EQ(ownCamera.Width, ShotWidth);
        ASSERT_EQ(remote.Width, ShotWidth);
        ASSERT_EQ(remote.Height, ShotHeight);
        EXPECT_TRUE(_browser->LogContains("stepback-pairing: connected")) << BrowserLog();

        // The screen went to the two-picture layout with the remote picture as the third picture:
        // the right half of the camera area (under the video) shows the browser's camera.
        const int x0 = ShotWidth / 2 + 15, x1 = ShotWidth - 10, y0 = ShotHeight / 2 + 20, y1 = ShotHeight - 120;
        const double shown = GreenShare(remote, x0, y0, x1, y1);
        const double earlier = GreenShare(ownCamera, x0, y0, x1, y1);
        EXPECT_GT(shown, 0.8) << "the browser's picture is not in the third picture's place";
        EXPECT_LT(earlier, 0.1);
        // The app's live camera stays in the left half.
        EXPECT_LT(GreenShare(remote, 10, y0, ShotWidth / 2 - 15, y1), 0.1);
        if (HasFailure()) std::fprintf(stderr, "screenshots kept in %s\n", _dir.c_str());
    }

    // The app ends on SIGTERM.
    void EndTheApp() {
        _app->Signal(SIGTERM);
        EXPECT_TRUE(_app->Wait(20).has_value()) << AppLog();
    }

    std::string _dir;
    std::string _data;
    std::unique_ptr<ChildProcess> _app;
    std::unique_ptr<BrowserRun> _browser;
    std::chrono::steady_clock::time_point _panelUp;  // when the panel's first connection opened
};

TEST_F(BrowserCameraTest, ChromiumThroughThePairingLinkIsShownInThePracticeScreensThirdPicture) {
    if (!NetworkNamespace::Inside()) return RunInNamespace();
    const std::string clientId = SignInTheApp();
    ASSERT_FALSE(clientId.empty());
    StartApp();
    ASSERT_NO_FATAL_FAILURE(WaitForThePanel());
    std::string scanned;
    ASSERT_NO_FATAL_FAILURE(ScanTheCode(clientId, scanned));
    const int before = LastShot();
    ASSERT_NO_FATAL_FAILURE(OpenInTheBrowser(scanned));
    ASSERT_NO_FATAL_FAILURE(ExpectTheBrowsersPicture(before));
    ASSERT_NO_FATAL_FAILURE(EndTheApp());
}

// Nobody signed in (the first thing many people meet): the panel registers at once under its
// random user id, the code's link pairs the browser into that guest group, and the picture comes.
TEST_F(BrowserCameraTest, SignedOutThePairingLinkStillBringsTheBrowsersPicture) {
    if (!NetworkNamespace::Inside()) return RunInNamespace();
    const std::string clientId = PrepareTheApp();
    ASSERT_FALSE(clientId.empty());
    ASSERT_FALSE(service::Store::GetUser());
    StartApp();
    ASSERT_NO_FATAL_FAILURE(WaitForThePanel());
    // Registered as a guest before any code was shown.
    ASSERT_TRUE(WaitFor([&] { return _app->OutputContains("Remote camera: the pairing QR code is shown"); }, 30))
        << AppLog();
    const std::string log = _app->Output();
    const size_t registered = log.find("signal: " + clientId + " registered as \"Server\" opening a guest group");
    ASSERT_NE(registered, std::string::npos) << AppLog();
    EXPECT_LT(registered, log.find("Remote camera: the pairing QR code is shown"));
    EXPECT_EQ(log.find("sign-in required"), std::string::npos) << AppLog();
    std::string scanned;
    ASSERT_NO_FATAL_FAILURE(ScanTheCode(clientId, scanned));
    const int before = LastShot();
    ASSERT_NO_FATAL_FAILURE(OpenInTheBrowser(scanned));
    ASSERT_NO_FATAL_FAILURE(ExpectTheBrowsersPicture(before));
    EXPECT_TRUE(_app->OutputContains("registered as \"Client\" through the pairing link of " + clientId)) << AppLog();
    // A signed-out panel keeps one calm link: over 20 s from the panel's first connection the app
    // opened, or tried to open, at most three signalling connections.
    const auto since = std::chrono::steady_clock::now() - _panelUp;
    if (since < std::chrono::seconds(20)) std::this_thread::sleep_for(std::chrono::seconds(20) - since);
    EXPECT_LE(Count(_app->Output(), "Connection open!") + Count(_app->Output(), "Error! "), 3) << AppLog();
    EXPECT_GE(Count(_app->Output(), "Connection open!"), 1) << AppLog();
    ASSERT_NO_FATAL_FAILURE(EndTheApp());
}

}  // namespace
