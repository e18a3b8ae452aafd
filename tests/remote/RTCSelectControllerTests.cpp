// The remote-camera panel on the real practice screen, with the real service (relay, client list,
// QR code) on 127.0.0.1 and a camera client in the same process: registration and QR code, the
// client rows, the size rows, the request, the picture in the third picture, the delayed-camera
// switch, a reconnect after a pause and the line that tells it, a refusal that waits for another
// access token, and closing; on the music screen, the picture and the switch without a change of
// layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <glib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/Button.h"
#include "engine/Graphic.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/Scene.h"
#include "engine/TestApp.h"
#include "engine/Text.h"
#include "platform/camera/SyntheticCamera.h"
#include "platform/gst/GstDelayCodec.h"
#include "practice/DelayCameraAudioController.h"
#include "practice/DelayCameraController.h"
#include "practice/DelayCameraScene.h"
#include "practice/ThirdPicture.h"
#include "remote/MessageJson.h"
#include "remote/OfferDescription.h"
#include "remote/RTCSelectController.h"
#include "remote/SocketConnectSuccess.h"
#include "remote/RemotePlatform.h"
#include "remote/WebSocketStore.h"
#include "service/Settings.h"
#include "service/Store.h"
#include "service/Uuid.h"
#include "service/web/WebRequestHelper.h"
#include "shell/ToastOverlay.h"
#include "support/SignalService.h"
#include "ui/Kit.h"

namespace remote {
namespace {

class RTCSelectControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { _service = test::support::SignalService::Start("stepback-panel").release(); }
    static void TearDownTestSuite() {
        delete _service;
        _service = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(_service);
        engine::Log::SetSink([this](engine::LogLevel, std::string_view text) { _log.emplace_back(text); });
        test::support::RemoteLink::Options link;
        link.Camera = &_remoteCamera;
        link.Http = true;
        _link = std::make_unique<test::support::RemoteLink>(*_service, link);
        ASSERT_EQ(_link->Error(), "");
        _app = std::make_unique<engine::TestApp>(1080, 2340);
        _app->GetApp().SetPumpCallback([this] { _link->Pump(); });
        _service->ConfigureStore(_service->Folder() + "/app-" + Name());
        // A signed-in user, unless the case is about a device that is not.
        if (SignedIn()) {
            auto user = std::make_shared<service::User>(_service->SignIn("panel-user"));
            ASSERT_TRUE(user->Id && user->AccessToken);
            ASSERT_TRUE(service::Store::UpdateUser(user));
        }

        OpenScreen();
    }

    // Opens the screen and builds the panel in it: the practice screen unless a case is about
    // another one.
    virtual void OpenScreen() {
        _services.Camera = &_screenCamera;
        _services.Codec = &_codec;
        _services.WaitForDelayCoding = true;
        practice::RegisterScenes(_app->Scenes(), _services);
        _app->LoadScene(SceneName());
        _screen = &_app->Find("Canvas")->Get<practice::DelayCameraController>();
        engine::Node* content = _app->Find("Canvas/RTCCameraSelect/Content");
        ASSERT_NE(content, nullptr);
        _panel = &RTCSelectController::Build(*content, *_screen);
        _screen->ShowRemoteCameraPanel();
    }

    void TearDown() override {
        if (_camera) _camera->Dispose();
        if (_app) Frames(3);
        _camera.reset();
        _app.reset();
        _link.reset();
        engine::Log::SetSink(nullptr);
    }

    // The practice screen the panel belongs to.
    virtual std::string_view SceneName() const { return practice::DelayCameraSceneName; }
    virtual bool SignedIn() const { return true; }

    static std::string Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    void Frame() {
        if (_camera) _camera->DispatchMessage();
        _app->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    bool FramesUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            Frame();
            if (done()) return true;
        }
        return false;
    }
    int LogCount(const std::string& text) const {
        int n = 0;
        for (const auto& line : _log) n += line == text ? 1 : 0;
        return n;
    }
    // The camera client of the same user, serving requests.
    void StartCameraClient() {
        _camera = std::make_shared<ConnectionManager>(*service::Store::GetUser()->Id, "desk-camera-" + Name());
        _camera->OnConnectSuccess.AddListener([this] { _camera->RegisterClient("Client", "desk camera"); });
        _camera->ServeCameraRequests();
        _camera->WebSocketConnect();
    }
    std::vector<engine::Node*> Rows(const engine::Weak<engine::Node>& container) const {
        std::vector<engine::Node*> rows;
        if (auto* c = container.Get())
            for (const auto& child : c->Children()) rows.push_back(child.get());
        return rows;
    }
    // What the panel's node still draws over the pictures: its active, enabled graphics.
    std::vector<engine::Graphic*> PanelGraphics() const {
        std::vector<engine::Graphic*> drawn;
        for (auto* graphic : _app->Find("Canvas/RTCCameraSelect")->GetComponentsInChildren<engine::Graphic>())
            if (graphic->Enabled()) drawn.push_back(graphic);
        return drawn;
    }
    static std::string RowText(engine::Node* row) {
        auto* label = row->Find("Label");
        return label ? label->GetComponent<engine::Text>()->Content() : "";
    }
    // The panel's line about the link: its text while shown, "" while hidden.
    std::string LinkStatusText() const {
        engine::Text* line = _panel->LinkStatus.Get();
        if (!line || !line->GetNode().ActiveSelf()) return "";
        return line->Content();
    }
    LinkKeeper::State LinkState() const { return _panel->Link()->GetState(); }

    inline static test::support::SignalService* _service = nullptr;
    std::unique_ptr<test::support::RemoteLink> _link;
    std::unique_ptr<engine::TestApp> _app;
    platform::SyntheticCamera _screenCamera;
    platform::SyntheticCamera _remoteCamera{{{"Camera 1", false, {{1280, 720, 30}, {640, 480, 30}}}}};
    platform::GstDelayCodec _codec{"superfast", platform::GstDelayCodec::PresetChoice::Pinned};
    practice::PracticeServices _services;
    practice::DelayCameraController* _screen = nullptr;
    RTCSelectController* _panel = nullptr;
    std::shared_ptr<ConnectionManager> _camera;
    std::vector<std::string> _log;
};

TEST_F(RTCSelectControllerTest, RegistersListsRequestsAndShowsTheRemotePicture) {
    ASSERT_TRUE(_panel->connectionManager);
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager->ClientInfo.has_value(); }));
    const ClientInfo& registration = *_panel->connectionManager->ClientInfo;
    EXPECT_EQ(registration.CleintRoleType, "Server");
    EXPECT_EQ(registration.DeviceName, "跳舞测试");
    EXPECT_EQ(registration.SenderClientId, service::Store::DeviceUniqueId());
    EXPECT_EQ(registration.UserId, service::Store::GetUser()->Id);
    // The QR code of the pairing link arrives from the service's generator.
    ASSERT_TRUE(FramesUntil([&] { return _panel->QRCode.Get()->GetTexture() != nullptr; }));
    const auto qr = _panel->QRCode.Get()->GetTexture();
    EXPECT_EQ(_panel->QRCode.Get()->GetNode().Width(), static_cast<float>(qr->Width()));
    const std::string id = service::Store::DeviceUniqueId();
    const std::string secret = _panel->PairingSecret();
    EXPECT_EQ(secret.size(), 22u);  // 16 random bytes
    EXPECT_EQ(RTCSelectController::QrCodeUrl(id, secret),
              "https://127.0.0.1:" + std::to_string(_service->Running().ApiPort()) +
                  "/action/qrcode/generate?data=https%3A%2F%2F127.0.0.1%3A" + std::to_string(_service->Running().Port()) +
                  "%2F%3FclientId%3D" + id + "%26pairing%3D" + secret +
                  "&output=image%2Fjpeg&error=L&type=0&margin=0&size=4&1694257661221");

    // A camera client of the same user appears as the only row (the panel's own device is a Server).
    StartCameraClient();
    ASSERT_TRUE(FramesUntil([&] { return Rows(_panel->ClientsContainer).size() == 1; }));
    EXPECT_GE(LogCount("OnClient:desk camera"), 1);
    engine::Node* row = Rows(_panel->ClientsContainer)[0];
    EXPECT_EQ(RowText(row), "desk camera");
    row->GetComponent<engine::Button>()->Click();
    ASSERT_TRUE(_panel->ResolutionPanel.Get()->ActiveSelf());
    // The size list opens whole inside the panel's area, over the selection page, rather than
    // squeezed beside it.
    _screen->ShowRemoteCameraPanel();
    _app->Frame();
    {
        engine::Node& panelArea = *_app->Find("Canvas/RTCCameraSelect");
        engine::Node& list = *_panel->ResolutionPanel.Get();
        auto bounds = [](const std::array<engine::Vec2, 4>& c) {
            std::array<float, 4> b{c[0].x, c[0].y, c[0].x, c[0].y};
            for (const auto& p : c) b = {std::min(b[0], p.x), std::min(b[1], p.y), std::max(b[2], p.x), std::max(b[3], p.y)};
            return b;
        };
        const auto o = bounds(panelArea.WorldCorners()), i = bounds(list.WorldCorners());
        EXPECT_TRUE(i[0] >= o[0] && i[1] >= o[1] && i[2] <= o[2] && i[3] <= o[3]);
        // Every size is a whole touch target inside the list.
        for (engine::Node* row : Rows(_panel->ResolutionItemContainer)) {
            const auto r = bounds(row->WorldCorners());
            EXPECT_TRUE(r[0] >= i[0] && r[1] >= i[1] && r[2] <= i[2] && r[3] <= i[3]) << RowText(row);
            EXPECT_GE(row->Height(), 44.0f) << RowText(row);
        }
    }
    auto sizes = Rows(_panel->ResolutionItemContainer);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(RowText(sizes[0]), "640*480");  // sorted by height
    EXPECT_EQ(RowText(sizes[1]), "1280*720");
    sizes[0]->GetComponent<engine::Button>()->Click();
    EXPECT_FALSE(_panel->ResolutionPanel.Get()->ActiveSelf());

    engine::Node* remoteImage = _panel->RemoteImage.Get();
    ASSERT_NE(remoteImage, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return _screen->ThridVideoType == practice::ThridVideoType::RTC; }, 20));
    const auto texture = remoteImage->GetComponent<engine::Image>()->GetTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 640);
    EXPECT_EQ(remoteImage->Scale().x, -1);
    EXPECT_EQ(remoteImage->Rotation(), 90);  // "Camera 1": a quarter turn counter-clockwise
    EXPECT_FALSE(_panel->SelectPage.Get()->ActiveSelf());
    // The panel keeps running but covers nothing.
    EXPECT_TRUE(_app->Find("Canvas/RTCCameraSelect")->ActiveInHierarchy());
    EXPECT_TRUE(PanelGraphics().empty()) << PanelGraphics().front()->GetNode().Name();
    EXPECT_EQ(_panel->SenderClientId(), _camera->SocketId);
    ASSERT_EQ(_camera->Connections.size(), 1u);

    // Back to the delayed camera; a second tap only says it is already shown.
    _panel->ShowDelay.Get()->Click();
    EXPECT_EQ(_screen->ThridVideoType, practice::ThridVideoType::Delay);
    _panel->ShowDelay.Get()->Click();
    EXPECT_EQ(shell::ToastOverlay::Install(_app->GetApp()).Current(), "延时摄像头以启用");
    EXPECT_EQ(_screen->ThridVideoType, practice::ThridVideoType::Delay);

    // Choosing again closes the current connection first.
    const std::string first = _panel->ConnectionId();
    _panel->CameraClicked(*_panel->selectedClient, 1);
    EXPECT_TRUE(std::none_of(_panel->connectionManager->Connections.begin(), _panel->connectionManager->Connections.end(),
                             [&](const auto& c) { return c->Id == first; }));
    ASSERT_TRUE(FramesUntil([&] { return _panel->ConnectionId() != first && !_panel->ConnectionId().empty(); }, 20));
    ASSERT_TRUE(FramesUntil([&] { return _camera->Connections.size() == 1; }));

    // Closing the screen ends the connection on the camera's side as well.
    _app->UnloadScene(practice::DelayCameraSceneName);
    ASSERT_TRUE(FramesUntil([&] { return _camera->Connections.empty(); }));
}

TEST_F(RTCSelectControllerTest, AnOfferWithoutARequestIsShownUprightAndMirrored) {
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager->ClientInfo.has_value(); }));
    StartCameraClient();
    ASSERT_TRUE(FramesUntil([&] { return _camera->ClientInfo.has_value(); }));
    Frames(5);
    // The camera offers on its own (as a paired device does); its offer names no system.
    ServerRequestMessage own;
    own.SenderClientId = _panel->connectionManager->SocketId;
    own.CameraName = "Camera 1";
    own.Resolution = {640, 480, 30};
    _camera->CreateConnection(own, "self-started");
    ASSERT_TRUE(FramesUntil([&] { return _screen->ThridVideoType == practice::ThridVideoType::RTC; }, 20));
    engine::Node* remoteImage = _panel->RemoteImage.Get();
    EXPECT_FALSE(_panel->selectedClient.has_value());
    EXPECT_EQ(remoteImage->Rotation(), 0);
    EXPECT_EQ(remoteImage->Scale().x, -1);
    EXPECT_EQ(_panel->SenderClientId(), _camera->SocketId);
}

TEST_F(RTCSelectControllerTest, TheCloseButtonHidesThePagesAndTheLinkKeepsRunning) {
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager->ClientInfo.has_value(); }));
    // The pages draw the panel's background, the panel's own node does not.
    EXPECT_FALSE(PanelGraphics().empty());
    EXPECT_FALSE(_app->Find("Canvas/RTCCameraSelect")->GetComponent<engine::Image>()->Enabled());
    EXPECT_TRUE(_panel->SelectPage.Get()->GetComponent<engine::Image>()->Enabled());
    EXPECT_TRUE(_panel->ResolutionPanel.Get()->GetComponent<engine::Image>());
    _panel->ResolutionPanel.Get()->SetActive(true);
    _panel->ClosePanelBtn.Get()->Click();
    EXPECT_FALSE(_panel->SelectPage.Get()->ActiveSelf());
    EXPECT_FALSE(_panel->ResolutionPanel.Get()->ActiveSelf());
    EXPECT_TRUE(PanelGraphics().empty()) << PanelGraphics().front()->GetNode().Name();
    // Still dispatching: a camera client that comes now is announced and listed.
    StartCameraClient();
    ASSERT_TRUE(FramesUntil([&] { return Rows(_panel->ClientsContainer).size() == 1; }));
    // The add button brings the page back.
    _screen->ShowRemoteCameraPanel();
    EXPECT_TRUE(_panel->SelectPage.Get()->ActiveInHierarchy());
}

TEST_F(RTCSelectControllerTest, ReconnectsWithoutRegisteringAgainUntilTheAppQuits) {
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager->ClientInfo.has_value(); }));
    auto& provider = WebSocketStore::GetSocketProvider(_panel->connectionManager->SocketId);
    const int opened = LogCount("Connection open!");
    ASSERT_EQ(_panel->LinkStatus.Get()->GetNode().Name(), RTCSelectController::LinkStatusName);
    EXPECT_EQ(LinkStatusText(), "");
    provider.Connection()->Close(1000);
    // Not at once: after a pause the line counts down.
    ASSERT_TRUE(FramesUntil([&] { return LinkState() == LinkKeeper::State::Waiting; }));
    EXPECT_EQ(LinkStatusText(), "连接已断开，1 秒后重试");
    EXPECT_EQ(LogCount("Connection open!"), opened);
    ASSERT_TRUE(FramesUntil([&] { return LogCount("Connection open!") == opened + 1; }));
    ASSERT_TRUE(FramesUntil([&] { return LinkState() == LinkKeeper::State::Connected; }));
    EXPECT_EQ(LinkStatusText(), "");
    // Still reachable (the manager sent the registration again on the new connection): a camera
    // client that comes now is announced to the panel.
    StartCameraClient();
    ASSERT_TRUE(FramesUntil([&] { return LogCount("OnClient:desk camera") == 1; }));
    ASSERT_TRUE(FramesUntil([&] { return Rows(_panel->ClientsContainer).size() == 1; }));
    const int closes = LogCount("Connection closed!");
    const int openedBeforeQuit = LogCount("Connection open!");
    _panel->OnApplicationQuit();
    ASSERT_TRUE(FramesUntil([&] { return LogCount("Connection closed!") == closes + 1; }));
    Frames(20);
    for (int i = 0; i < 100; ++i) _app->Frame(0.5);
    EXPECT_EQ(LogCount("Connection open!"), openedBeforeQuit);  // no reconnect after quitting
    EXPECT_EQ(LinkState(), LinkKeeper::State::Stopped);
}

TEST_F(RTCSelectControllerTest, ARefusedLinkWaitsForAnotherAccessTokenThenConnects) {
    ASSERT_TRUE(FramesUntil([&] { return LinkState() == LinkKeeper::State::Connected; }));
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager->ClientInfo.has_value(); }));
    const std::shared_ptr<service::User> signedIn = service::Store::GetUser();
    const std::string goodToken = *signedIn->AccessToken;
    struct Case {
        const char* Name;
        std::string Token;
    };
    // The relay refuses the registration (1008) for a token it does not know, and for a token of
    // another user than the one the panel registers as.
    const std::vector<Case> cases{{"an unknown token", "not-a-token-of-this-service"},
                                  {"another user's token", *_service->SignIn("panel-other").AccessToken}};
    auto& provider = WebSocketStore::GetSocketProvider(_panel->connectionManager->SocketId);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto refused = std::make_shared<service::User>(*signedIn);
        refused->AccessToken = c.Token;
        ASSERT_TRUE(service::Store::UpdateUser(refused));
        // The link comes back with the bad token and is refused.
        provider.Connection()->Close(1000);
        ASSERT_TRUE(FramesUntil([&] { return LinkState() == LinkKeeper::State::Refused; }, 20));
        EXPECT_EQ(_panel->Link()->LastCloseCode(), LinkKeeper::PolicyViolation);
        EXPECT_EQ(LinkStatusText(), "服务拒绝了连接，请重新登录");
        EXPECT_EQ(_service->UpgradesWith(c.Token), 1);

        // Two minutes of the app's clock, far past the longest pause: no attempt reaches the relay.
        const int upgrades = _service->Upgrades();
        for (int i = 0; i < 600; ++i) {
            _app->Frame(0.2);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        EXPECT_EQ(_service->Upgrades(), upgrades);
        EXPECT_EQ(LinkState(), LinkKeeper::State::Refused);
        EXPECT_EQ(LinkStatusText(), "服务拒绝了连接，请重新登录");

        // Signed in again: the link is back within a moment, and the line goes away.
        const int goodUpgrades = _service->UpgradesWith(goodToken);
        ASSERT_TRUE(service::Store::UpdateUser(signedIn));
        ASSERT_TRUE(FramesUntil([&] { return LinkState() == LinkKeeper::State::Connected; }));
        EXPECT_EQ(_service->UpgradesWith(goodToken), goodUpgrades + 1);
        EXPECT_EQ(LinkStatusText(), "");
    }
    // The relay took the registration again: a camera client that comes now is announced.
    StartCameraClient();
    ASSERT_TRUE(FramesUntil([&] { return Rows(_panel->ClientsContainer).size() == 1; }));
    EXPECT_EQ(LinkState(), LinkKeeper::State::Connected);
}

// An offer reaches the receiving role only from a client of the manager's own user (or guest
// group), whatever the service lets through: the app checks again what the relay checks.
TEST_F(RTCSelectControllerTest, AnOfferOfAnotherUserGetsNoConnection) {
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager->ClientInfo.has_value(); }));
    auto& manager = *_panel->connectionManager;
    struct Case {
        std::string Name;
        Text UserId;
        bool Answered;
    };
    const std::vector<Case> cases{{"another user", std::string("someone-else"), false},
                                  {"no user", std::nullopt, false},
                                  {"this manager's user", manager.UserId, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto offer = std::make_shared<OfferDescription>();
        offer->SenderClientId = "camera-" + c.Name;
        offer->ReceiverClientId = manager.SocketId;
        offer->UserId = c.UserId;
        offer->ConnectionId = "offer-" + c.Name;
        offer->Description = {platform::RTCSdpType::Offer, "v=0\r\n"};
        const size_t before = manager.Connections.size();
        WebSocketStore::GetSocketProvider(manager.SocketId).OnMessage.Invoke(offer);
        Frames(3);
        const bool answered = manager.Connections.size() == before + 1;
        EXPECT_EQ(answered, c.Answered);
        EXPECT_EQ(LogCount("An offer from camera-" + c.Name + ", a client of another user, was dropped"),
                  c.Answered ? 0 : 1);
    }
}

// A device that is not signed in: the panel registers at once under a random user id, and each
// showing of its page offers a pairing link with a new secret, which pairs only while it is shown.
class SignedOutPanelTest : public RTCSelectControllerTest {
protected:
    bool SignedIn() const override { return false; }

    // A camera opening `link` (https://...) the way the pairing page does, registering as `id`.
    struct LinkCamera {
        std::unique_ptr<platform::WebSocketConnection> Socket;
        std::vector<std::string> Received;
        int CloseCode = -1;
    };
    std::unique_ptr<LinkCamera> OpenLink(const std::string& link, const std::string& id) {
        auto camera = std::make_unique<LinkCamera>();
        const std::string url = "wss://" + link.substr(std::string("https://").size());
        camera->Socket = WebSocketStore::Client()->Create(url, {});
        LinkCamera* raw = camera.get();
        // Both run on this thread, during the frames' dispatch and pump.
        raw->Socket->OnMessage = [raw](std::string_view text) { raw->Received.emplace_back(text); };
        raw->Socket->OnClose = [raw](int code) { raw->CloseCode = code; };
        raw->Socket->Connect();
        ClientInfo info;
        info.SenderClientId = id;
        info.DeviceName = "link camera " + id;
        info.CleintRoleType = "Client";
        info.ClientSecret = "secret-of-" + id + "-0123456789abcdefghijklmnop";
        const bool greeted = FramesUntil([&] {
            raw->Socket->DispatchMessageQueue();
            return !raw->Received.empty() || raw->CloseCode >= 0;
        });
        EXPECT_TRUE(greeted) << id;
        raw->Socket->SendText(WriteSocketMessage(info));
        return camera;
    }
    // Whether the panel hears of the camera (paired) or the relay closes it (refused).
    bool Paired(LinkCamera& camera, const std::string& id) {
        const std::string heard = "OnClient:link camera " + id;
        EXPECT_TRUE(FramesUntil([&] {
            camera.Socket->DispatchMessageQueue();
            return LogCount(heard) > 0 || camera.CloseCode >= 0;
        })) << id;
        return LogCount(heard) > 0 && camera.CloseCode < 0;
    }
    std::shared_ptr<engine::Texture> QrTexture() const {
        return _panel->QRCode.Get()->GetTexture();
    }
};

TEST_F(SignedOutPanelTest, RegistersAsAGuestAndEachShowingOfTheCodeOffersANewLink) {
    ASSERT_FALSE(service::Store::GetUser());
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager->ClientInfo.has_value(); }));
    const ClientInfo& registration = *_panel->connectionManager->ClientInfo;
    EXPECT_EQ(registration.CleintRoleType, "Server");
    EXPECT_TRUE(service::IsUuid(registration.UserId.value_or(""))) << registration.UserId.value_or("");
    EXPECT_GE(registration.ClientSecret.value_or("").size(), 32u);
    ASSERT_TRUE(FramesUntil([&] { return QrTexture() != nullptr; }));
    const std::string id = service::Store::DeviceUniqueId();
    const std::string first = _panel->PairingSecret();
    ASSERT_FALSE(first.empty());
    const std::string firstLink = RTCSelectController::PairingLink(id, first);

    // The link on screen pairs.
    auto paired = OpenLink(firstLink, "camera-1");
    EXPECT_TRUE(Paired(*paired, "camera-1"));

    // The close button hides the page: the link is withdrawn with its code.
    _panel->ClosePanelBtn.Get()->Click();
    EXPECT_TRUE(_panel->PairingSecret().empty());
    EXPECT_EQ(QrTexture(), nullptr);
    auto late = OpenLink(firstLink, "camera-2");
    EXPECT_FALSE(Paired(*late, "camera-2"));
    EXPECT_EQ(late->CloseCode, 1008);

    // Shown again: a new secret and its code; the earlier link stays refused.
    _screen->ShowRemoteCameraPanel();
    const std::string second = _panel->PairingSecret();
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    ASSERT_TRUE(FramesUntil([&] { return QrTexture() != nullptr; }));
    auto stale = OpenLink(firstLink, "camera-3");
    EXPECT_FALSE(Paired(*stale, "camera-3"));
    auto fresh = OpenLink(RTCSelectController::PairingLink(id, second), "camera-4");
    EXPECT_TRUE(Paired(*fresh, "camera-4"));
    // The camera that paired first is still there.
    EXPECT_LT(paired->CloseCode, 0);

    // After a reconnect the registration and the link on screen hold again.
    auto& provider = WebSocketStore::GetSocketProvider(_panel->connectionManager->SocketId);
    const int opened = LogCount("Connection open!");
    provider.Connection()->Close(1000);
    ASSERT_TRUE(FramesUntil([&] { return LogCount("Connection open!") == opened + 1; }, 20));
    Frames(10);
    auto afterReconnect = OpenLink(RTCSelectController::PairingLink(id, second), "camera-5");
    EXPECT_TRUE(Paired(*afterReconnect, "camera-5"));
    for (const auto& line : _log) {
        EXPECT_EQ(line.find(first), std::string::npos) << line;
        EXPECT_EQ(line.find(second), std::string::npos) << line;
    }
}

class MusicScreenPanelTest : public RTCSelectControllerTest {
protected:
    std::string_view SceneName() const override { return practice::DelayCameraAudioSceneName; }
};

TEST_F(MusicScreenPanelTest, ThePictureAndTheDelayedCameraSwitchKeepTheMusicScreensLayout) {
    auto* music = _app->Find("Canvas")->GetComponent<practice::DelayCameraAudioController>();
    ASSERT_NE(music, nullptr);
    ASSERT_EQ(_panel->Screen(), static_cast<practice::ThirdPicture*>(music));
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager->ClientInfo.has_value(); }));
    StartCameraClient();
    ASSERT_TRUE(FramesUntil([&] { return _camera->ClientInfo.has_value(); }));
    // The screen's own camera runs (the pictures are refitted only then).
    ASSERT_TRUE(FramesUntil([&] { return music->CameraImage.Get()->GetTexture() != nullptr; }));
    Frames(5);
    const int layout = music->layout;
    ASSERT_NE(layout, static_cast<int>(practice::Layout::Layoutertical));

    // A wide picture offered on its own: the screen switches to it and refits the third picture
    // to its shape, in the layout it had.
    ServerRequestMessage own;
    own.SenderClientId = _panel->connectionManager->SocketId;
    own.CameraName = "Camera 1";
    own.Resolution = {1280, 720, 30};
    _camera->CreateConnection(own, "self-started");
    ASSERT_TRUE(FramesUntil([&] { return music->ThridVideoType == practice::ThridVideoType::RTC; }, 20));
    engine::Node* remoteImage = _panel->RemoteImage.Get();
    ASSERT_EQ(remoteImage, music->ThirdPictureSlot().Get());
    const auto texture = remoteImage->GetComponent<engine::Image>()->GetTexture();
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->Width(), 1280);
    // Refitted to the new texture as the screen's own resize fits it (the untouched element shows
    // the whole texture).
    auto* picture = remoteImage->GetComponent<engine::Image>();
    const engine::Rect fitted = picture->UvRect();
    const engine::Vec2 size = remoteImage->Size();
    picture->SetUvRect({0, 0, 1, 1});
    music->Resize(practice::ResizeReason::CustomResize);
    const engine::Rect expected = picture->UvRect();
    EXPECT_FALSE(expected.x == 0 && expected.y == 0 && expected.width == 1 && expected.height == 1);
    EXPECT_FLOAT_EQ(fitted.x, expected.x);
    EXPECT_FLOAT_EQ(fitted.y, expected.y);
    EXPECT_FLOAT_EQ(fitted.width, expected.width);
    EXPECT_FLOAT_EQ(fitted.height, expected.height);
    EXPECT_EQ(size.x, remoteImage->Size().x);
    EXPECT_EQ(size.y, remoteImage->Size().y);
    EXPECT_EQ(music->layout, layout);
    EXPECT_FALSE(_panel->SelectPage.Get()->ActiveSelf());

    // Back to the delayed camera: its countdown starts in the same layout; a second tap only says
    // it is already shown.
    _panel->SelectPage.Get()->SetActive(true);
    _panel->ShowDelay.Get()->Click();
    EXPECT_EQ(music->ThridVideoType, practice::ThridVideoType::Delay);
    EXPECT_EQ(music->layout, layout);
    EXPECT_FALSE(_panel->SelectPage.Get()->ActiveSelf());
    EXPECT_FALSE(music->DelayImage.Get()->GetNode().ActiveSelf());
    EXPECT_TRUE(music->DelaySecondText.Get()->GetNode().ActiveSelf());
    _panel->SelectPage.Get()->SetActive(true);
    _panel->ShowDelay.Get()->Click();
    EXPECT_EQ(shell::ToastOverlay::Install(_app->GetApp()).Current(), "延时摄像头以启用");
    EXPECT_EQ(music->ThridVideoType, practice::ThridVideoType::Delay);
    EXPECT_TRUE(_panel->SelectPage.Get()->ActiveSelf());
    // The remote link stays.
    EXPECT_EQ(_camera->Connections.size(), 1u);
}

// A screen that offers its third picture as the practice screens do and records what the panel
// asks of it: the panel may reach its screen through nothing else.
class RecordingScreen : public engine::Behaviour, public practice::ThirdPicture {
public:
    engine::Weak<engine::Node> Slot;
    practice::ThridVideoType Source = practice::ThridVideoType::Delay;
    std::vector<std::string> Calls;

    engine::Weak<engine::Node> ThirdPictureSlot() const override { return Slot; }
    practice::ThridVideoType ThirdPictureSource() const override { return Source; }
    void ShowRemotePicture() override {
        Calls.emplace_back("remote");
        Source = practice::ThridVideoType::RTC;
    }
    bool ShowDelayedPicture() override {
        Calls.emplace_back("delayed");
        if (Source == practice::ThridVideoType::Delay) return false;
        Source = practice::ThridVideoType::Delay;
        return true;
    }
    std::string TypeName() const override { return "RecordingScreen"; }
};

class ThirdPicturePanelTest : public RTCSelectControllerTest {
protected:
    void OpenScreen() override {
        _app->Scenes().Register("Recording", [this](engine::Scene& scene) {
            engine::Node& canvas = ui::ScreenCanvas(scene);
            engine::Node& slot = ui::FullRect(canvas, "Slot");
            slot.AddComponent<engine::Image>();
            slot.SetActive(false);
            engine::Node& area = canvas.AddChild("RTCCameraSelect");
            area.SetSize({320, 420});
            area.AddComponent<engine::Image>().SetColor(ui::Dark::Panel);
            ui::MakeBox(ui::FullRect(area, "Content"), true, ui::Box{8, {16, 16, 16, 16}});
            _recording = &canvas.AddChild("Screen").AddComponent<RecordingScreen>();
            _recording->Slot = &slot;
        });
        _app->LoadScene("Recording");
        _panel = &RTCSelectController::Build(*_app->Find("Canvas/RTCCameraSelect/Content"), *_recording);
        _app->Frame();
    }
    // The camera offers a picture on its own, as a paired camera does.
    void CameraOffers(const std::string& connection) {
        ServerRequestMessage own;
        own.SenderClientId = _panel->connectionManager->SocketId;
        own.CameraName = "Camera 1";
        own.Resolution = {640, 480, 30};
        _camera->CreateConnection(own, connection);
    }

    RecordingScreen* _recording = nullptr;
};

TEST_F(ThirdPicturePanelTest, ThePanelAsksTheScreenOnceForEachPictureAndEachSwitchBack) {
    ASSERT_TRUE(FramesUntil([&] { return _panel->connectionManager && _panel->connectionManager->ClientInfo.has_value(); }));
    EXPECT_EQ(_panel->Screen(), static_cast<practice::ThirdPicture*>(_recording));
    EXPECT_EQ(_panel->RemoteImage.Get(), _recording->Slot.Get());
    StartCameraClient();
    ASSERT_TRUE(FramesUntil([&] { return _camera->ClientInfo.has_value(); }));
    Frames(5);
    CameraOffers("first");
    ASSERT_TRUE(FramesUntil([&] { return !_recording->Calls.empty(); }, 20));
    // The pictures that follow fill the same texture: the screen was asked once.
    Frames(30);
    EXPECT_EQ(_recording->Calls, (std::vector<std::string>{"remote"}));
    engine::Node* slot = _recording->Slot.Get();
    EXPECT_TRUE(slot->ActiveSelf());
    ASSERT_TRUE(slot->Get<engine::Image>().GetTexture());
    EXPECT_EQ(slot->Get<engine::Image>().GetTexture()->Width(), 640);
    EXPECT_EQ(slot->Scale().x, -1);
    EXPECT_EQ(slot->Rotation(), 0);  // offered on its own: no camera was chosen, and no system named
    EXPECT_FALSE(_panel->SelectPage.Get()->ActiveSelf());

    // Back to the delayed camera: the screen is asked and the page closes. Asked again, the
    // screen says it shows it already: the panel says so and stays.
    _panel->SelectPage.Get()->SetActive(true);
    _panel->ShowDelay.Get()->Click();
    EXPECT_FALSE(_panel->SelectPage.Get()->ActiveSelf());
    EXPECT_EQ(_recording->Source, practice::ThridVideoType::Delay);
    _panel->SelectPage.Get()->SetActive(true);
    _panel->ShowDelay.Get()->Click();
    EXPECT_EQ(shell::ToastOverlay::Install(_app->GetApp()).Current(), "延时摄像头以启用");
    EXPECT_TRUE(_panel->SelectPage.Get()->ActiveSelf());
    EXPECT_EQ(_recording->Calls, (std::vector<std::string>{"remote", "delayed", "delayed"}));

    // A new picture asked for takes the slot again.
    CameraOffers("second");
    ASSERT_TRUE(FramesUntil([&] { return _recording->Calls.size() == 4; }, 20));
    EXPECT_EQ(_recording->Calls.back(), "remote");

    // The screen's component gone, the panel asks it nothing more (and does not crash on it).
    engine::DestroyImmediate(&_recording->GetNode());
    _recording = nullptr;
    EXPECT_EQ(_panel->Screen(), nullptr);
    _panel->ShowDelay.Get()->Click();
    Frames(10);
}

// The panel fills the area the screen gives it, whatever its shape: its buttons and rows stay
// whole inside it and on the display, none over another, the code stays square and readable, and
// a list longer than its room scrolls to its last row.
using Bounds = std::array<float, 4>;  // left, top, right, bottom in display pixels

Bounds BoundsOf(const engine::Node& node) {
    const auto corners = node.WorldCorners();
    Bounds b{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const auto& p : corners) b = {std::min(b[0], p.x), std::min(b[1], p.y), std::max(b[2], p.x), std::max(b[3], p.y)};
    return b;
}
bool Inside(const Bounds& inner, const Bounds& outer) {
    constexpr float e = 0.5f;
    return inner[0] >= outer[0] - e && inner[1] >= outer[1] - e && inner[2] <= outer[2] + e && inner[3] <= outer[3] + e;
}
bool Overlap(const Bounds& a, const Bounds& b) {
    constexpr float e = 0.5f;
    return a[0] < b[2] - e && b[0] < a[2] - e && a[1] < b[3] - e && b[1] < a[3] - e;
}
// The service's answer with the panel's own device and `count` cameras of long names.
std::vector<ClientInfo> Cameras(int count) {
    std::vector<ClientInfo> clients;
    ClientInfo own;
    own.CleintRoleType = "Server";
    own.DeviceName = "this device";
    clients.push_back(own);
    for (int i = 0; i < count; ++i) {
        ClientInfo camera;
        camera.CleintRoleType = "Client";
        camera.DeviceName = "camera " + std::to_string(i + 1) + " on the shelf by the window of the hall";
        camera.SenderClientId = "camera-" + std::to_string(i);
        clients.push_back(camera);
    }
    return clients;
}

// Lists `cameras` in the panel, lays it out, and checks its selection page against `area` (the
// screen's node for the panel) and the display; `unit` is display pixels per unit.
void ExpectThePageFits(engine::TestApp& app, RTCSelectController& panel, const engine::Node& area, int cameras,
                       float unit) {
    panel.ShowClients(Cameras(cameras));
    app.Frame();
    const engine::Vec2 size = app->DisplaySize();
    const Bounds display{0, 0, size.x, size.y};
    const Bounds areaBounds = BoundsOf(area);
    engine::Node& page = *panel.SelectPage.Get();
    const Bounds pageBounds = BoundsOf(page);
    EXPECT_TRUE(Inside(pageBounds, areaBounds));
    // No empty half: the page takes the area's height but for the area's margins.
    EXPECT_GE(pageBounds[3] - pageBounds[1], areaBounds[3] - areaBounds[1] - 2 * 16 * unit - 1);

    std::vector<std::pair<std::string, Bounds>> parts;
    for (const char* name : {"Title", "ClosePanelBtn", "Referesh", "QRFrame", "Hint", "Clients", "ShowDelay"}) {
        engine::Node* node = page.Find(name);
        ASSERT_NE(node, nullptr) << name;
        ASSERT_TRUE(node->ActiveInHierarchy()) << name;
        const Bounds b = BoundsOf(*node);
        EXPECT_TRUE(Inside(b, pageBounds)) << name;
        EXPECT_TRUE(Inside(b, display)) << name;
        parts.emplace_back(name, b);
    }
    for (const char* button : {"ClosePanelBtn", "Referesh", "ShowDelay"}) {
        EXPECT_GE(page.Find(button)->Height(), 44.0f) << button;
        EXPECT_GE(page.Find(button)->Width(), 44.0f) << button;
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            if (parts[i].first == "Title") continue;  // the header's buttons sit at the ends of the title's row
            EXPECT_FALSE(Overlap(parts[i].second, parts[j].second)) << parts[i].first << " / " << parts[j].first;
        }

    // The code is drawn whole in its frame's quiet zone, and no smaller than a phone reads.
    engine::Node& code = panel.QRCode.Get()->GetNode();
    EXPECT_TRUE(Inside(BoundsOf(code), BoundsOf(*page.Find("QRFrame"))));
    EXPECT_GE(std::min(code.Width(), code.Height()), 64.0f);

    // The list holds at least one whole row; its rows are touch targets as wide as the list.
    engine::Node& list = *page.Find("Clients");
    const Bounds listBounds = BoundsOf(list);
    EXPECT_GE(list.Height(), 44.0f);
    const auto& rows = panel.ClientsContainer.Get()->Children();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(cameras));
    EXPECT_EQ(panel.NoClients.Get()->ActiveSelf(), cameras == 0);
    if (cameras == 0) {
        EXPECT_TRUE(Inside(BoundsOf(*panel.NoClients.Get()), listBounds));
        return;
    }
    for (const auto& row : rows) {
        EXPECT_GE(row->Height(), 44.0f);
        EXPECT_NEAR(row->Width() * unit, listBounds[2] - listBounds[0], 1.0f);
        // The long name is cut inside its row, not drawn past the chevron.
        const Bounds text = BoundsOf(*row->Find("Label"));
        EXPECT_TRUE(Inside(text, BoundsOf(*row)));
        EXPECT_FALSE(Overlap(text, BoundsOf(*row->Find("Icon"))));
    }
    EXPECT_TRUE(Inside(BoundsOf(*rows.front()), listBounds));
    // The last row comes into view when the list is scrolled to its end.
    auto& scroll = list.Get<engine::ScrollView>();
    scroll.SetVerticalNormalizedPosition(0);
    app.Frame();
    EXPECT_TRUE(Inside(BoundsOf(*rows.back()), BoundsOf(list)));
    scroll.SetVerticalNormalizedPosition(1);
}

TEST_F(RTCSelectControllerTest, ThePracticeScreensPanelFitsBothOrientations) {
    struct Case {
        int Width, Height, Cameras;
    };
    const std::vector<Case> cases{{375, 812, 0}, {375, 812, 1}, {375, 812, 6},
                                  {812, 375, 0}, {812, 375, 1}, {812, 375, 6}};
    // With the code at its own size, as the page shows it most of the time.
    ASSERT_TRUE(FramesUntil([&] { return _panel->QRCode.Get()->GetTexture() != nullptr; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height) + ", cameras: " + std::to_string(c.Cameras));
        _app->GetApp().SetDisplaySize(c.Width, c.Height);
        _app->Frame();
        _screen->ShowRemoteCameraPanel();
        const engine::Node& area = *_app->Find("Canvas/RTCCameraSelect");
        ExpectThePageFits(*_app, *_panel, area, c.Cameras, std::min(c.Width, c.Height) / 375.0f);
        // The screen sizes the panel's area to the display: whole on a turned display, and tall
        // enough upright for several cameras under the code.
        const engine::Vec2 display = _app->GetApp().DisplaySize();
        EXPECT_TRUE(Inside(BoundsOf(area), Bounds{0, 0, display.x, display.y}));
        if (c.Height > c.Width) {
            EXPECT_GE(_panel->SelectPage.Get()->Find("Clients")->Height(), 3 * 44.0f);
        }
    }
}

// Whatever area a screen gives the panel, down to a landscape display's height less margins.
TEST_F(ThirdPicturePanelTest, ThePanelFitsAreasOfAnyShape) {
    struct Case {
        int DisplayWidth, DisplayHeight;
        float Width, Height;
        int Cameras;
    };
    const std::vector<Case> cases{{1080, 2340, 320, 420, 6}, {1080, 2340, 343, 600, 6}, {1080, 2340, 343, 600, 0},
                                  {1080, 2340, 343, 760, 6}, {1080, 2340, 300, 330, 6}, {2340, 1080, 600, 343, 6},
                                  {2340, 1080, 343, 343, 1}, {2340, 1080, 780, 343, 0}};
    ASSERT_TRUE(FramesUntil([&] { return _panel->QRCode.Get()->GetTexture() != nullptr; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.Width)) + "x" + std::to_string(static_cast<int>(c.Height)) +
                     ", cameras: " + std::to_string(c.Cameras));
        _app->GetApp().SetDisplaySize(c.DisplayWidth, c.DisplayHeight);
        engine::Node& area = *_app->Find("Canvas/RTCCameraSelect");
        area.SetSize({c.Width, c.Height});
        _panel->SelectPage.Get()->SetActive(true);
        ExpectThePageFits(*_app, *_panel, area, c.Cameras, std::min(c.DisplayWidth, c.DisplayHeight) / 375.0f);
    }
}

}  // namespace
}  // namespace remote
