#include "remote/RTCSelectController.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Assert.h"
#include "engine/Button.h"
#include "engine/HVLayoutGroup.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "ui/CleanChild.h"
#include "practice/DelayCameraAudioController.h"
#include "practice/DelayCameraController.h"
#include "practice/PracticeTypes.h"
#include "remote/MessageFields.h"
#include "remote/PairingCodeWatcher.h"
#include "remote/RTCSelectItem.h"
#include "remote/RemotePlatform.h"
#include "service/SecretText.h"
#include "service/Store.h"
#include "service/UrlEncoding.h"
#include "service/Uuid.h"
#include "service/web/WebRequestHelper.h"
#include "shell/Toast.h"

namespace remote {

namespace {

using engine::Node;

// The light margin round the QR code, in units: four modules of the generator's size 4.
constexpr float QrQuietZone = 16;

Node& Item(Node& parent, std::string name, float width, float height) {
    Node& node = parent.AddChild(std::move(name));
    node.SetSize({width, height});
    node.AddComponent<engine::LayoutElement>().SetPreferredSize(width, height);
    return node;
}

engine::HVLayoutGroup& Column(Node& node, float spacing) {
    auto& group = node.AddComponent<engine::HVLayoutGroup>();
    group.SetIsVertical(true);
    group.SetSpacing(spacing);
    group.SetChildForceExpandWidth(false);
    group.SetChildForceExpandHeight(false);
    group.SetChildAlignment(engine::TextAlignment::UpperCenter);
    return group;
}

Node& TextButton(Node& parent, std::string name, std::string label, float width) {
    Node& node = Item(parent, std::move(name), width, 44);
    auto& image = node.AddComponent<engine::Image>();
    image.SetColor(engine::Color::Rgb(255, 255, 255, 0.08f));
    image.SetCornerRadius(8);
    node.AddComponent<engine::Button>();
    Node& text = node.AddChild("Label");
    text.StretchToParent();
    auto& content = text.AddComponent<engine::Text>(std::move(label), 14);
    content.SetColor(engine::Color::White());
    content.SetAlignment(engine::TextAlignment::MiddleCenter);
    content.SetOverflow(engine::TextOverflow::Ellipsis);
    return node;
}

// A row template: a text button with its RTCSelectItem, hidden.
Node& RowTemplate(Node& parent, std::string name, float width) {
    Node& row = TextButton(parent, std::move(name), "", width);
    auto& item = row.AddComponent<RTCSelectItem>();
    item.Text = row.Find("Label")->GetComponent<engine::Text>();
    row.SetActive(false);
    return row;
}

void SetActive(const engine::Weak<Node>& node, bool active) {
    if (auto* n = node.Get()) n->SetActive(active);
}

void Clean(const engine::Weak<Node>& container) {
    if (auto* c = container.Get()) ui::CleanChild(*c, [](Node* child) { engine::DestroyImmediate(child); }, 0);
}

}  // namespace

RTCSelectController& RTCSelectController::Build(Node& content, practice::DelayCameraController& screen) {
    // The panel's node stays active while a remote picture is shown (its per-frame dispatch keeps
    // the link running), so it draws nothing and takes no taps itself: its pages carry the
    // background, and the pictures stay in view once the selection page is hidden.
    engine::Color background = engine::Color::Rgb(28, 28, 30);
    float corner = 12;
    if (Node* panel = content.Parent())
        if (auto* image = panel->GetComponent<engine::Image>()) {
            background = image->GetColor();
            corner = image->CornerRadius();
            image->SetEnabled(false);
        }
    auto pageBackground = [&](Node& page) {
        auto& image = page.AddComponent<engine::Image>();
        // Opaque: the moving pictures behind would show through the rows and the QR code.
        image.SetColor(background.WithAlpha(1));
        image.SetCornerRadius(corner);
    };

    Node& page = Item(content, "SelectPage", 288, 384);
    pageBackground(page);
    Column(page, 6).SetPadding(8);
    // Hides the selection page only: the remote link stays, and the screen's add button brings
    // the page back.
    Node& close = TextButton(page, "ClosePanelBtn", "关闭", 272);
    close.SetSize({272, 32});
    close.GetComponent<engine::LayoutElement>()->SetPreferredSize(272, 32);
    // Two lines fit the longest notice (what this device lacks for WebRTC); hidden while the
    // link is up, and then it takes no room.
    Node& status = Item(page, RTCSelectController::LinkStatusName, 272, 44);
    auto& statusText = status.AddComponent<engine::Text>("", 13);
    statusText.SetColor(engine::Color::Rgb(255, 196, 87));
    statusText.SetAlignment(engine::TextAlignment::MiddleCenter);
    status.SetActive(false);
    // The generator's picture has no margin; scanners need a light quiet zone round the code.
    Node& qrFrame = Item(page, "QRFrame", 112 + 2 * QrQuietZone, 112 + 2 * QrQuietZone);
    qrFrame.AddComponent<engine::Image>().SetColor(engine::Color::White());
    Node& qr = qrFrame.AddChild("QRCode");
    qr.SetAnchor({0.5f, 0.5f});
    qr.SetPivot({0.5f, 0.5f});
    qr.SetSize({112, 112});
    qr.AddComponent<engine::Image>();
    TextButton(page, "Referesh", "刷新", 272);
    TextButton(page, "ShowDelay", "延时摄像头", 272);
    Node& clients = Item(page, "ClientsContainer", 272, 112);
    Column(clients, 4);
    Node& clientTemplate = RowTemplate(page, "ClientInfoItem", 272);

    // The size list opens over the selection page rather than beside it: the two together do not
    // fit the panel in either orientation.
    Node& sizes = Item(content, "ResolutionPanel", 288, 240);
    sizes.GetComponent<engine::LayoutElement>()->SetIgnoreLayout(true);
    sizes.SetAnchor({0.5f, 0.5f});
    sizes.SetPivot({0.5f, 0.5f});
    sizes.SetPosition({0, 0});
    pageBackground(sizes);
    Column(sizes, 4).SetPadding(8);
    Node& sizeRows = Item(sizes, "ResolutionItemContainer", 272, 216);
    Column(sizeRows, 4);
    Node& sizeTemplate = RowTemplate(sizes, "ResolutionItemTemplate", 272);
    sizes.SetActive(false);

    auto& controller = content.AddComponent<RTCSelectController>();
    controller.RemoteImage = screen.ThirdPictureSlot();
    controller.Referesh = page.Find("Referesh");
    controller.ShowDelay = page.Find("ShowDelay");
    controller.ClosePanelBtn = &close;
    controller.LinkStatus = &status;
    controller.ClientInfoItem = &clientTemplate;
    controller.ClientsContainer = &clients;
    if (screen.IsMusic()) {
        auto* music = dynamic_cast<practice::DelayCameraAudioController*>(&screen);
        ENGINE_ASSERT(music, "a music practice screen (IsMusic) must be a DelayCameraAudioController: build it as one");
        controller.DelayCameraAudioController = music;
    } else {
        controller.DelayCameraController = &screen;
    }
    controller.SelectPage = &page;
    page.AddComponent<PairingCodeWatcher>().Panel = &controller;
    controller.QRCode = &qr;
    controller.ResolutionPanel = &sizes;
    controller.ResolutionItemContainer = &sizeRows;
    controller.ResolutionItemTemplate = &sizeTemplate;
    return controller;
}

std::string RTCSelectController::PairingLink(const std::string& clientId, const std::string& pairingSecret) {
    const service::Settings& settings = service::Store::AppSettings();
    return "https://" + settings.PairingHost() + ":" + std::to_string(settings.PairingPort()) + "/?clientId=" + clientId +
           "&pairing=" + pairingSecret;
}

std::string RTCSelectController::QrCodeUrl(const std::string& clientId, const std::string& pairingSecret) {
    const service::Settings& settings = service::Store::AppSettings();
    const std::string prefix =
        "https://" + settings.PairingHost() + ":" + std::to_string(settings.PairingPort()) + "/?clientId=";
    // The client id and the secret (base64url) need no encoding; the "&" and "=" between them do,
    // or the generator would take them for its own query keys.
    return settings.QrGeneratorUrl() + "/action/qrcode/generate?data=" + service::PercentEncode(prefix) + clientId +
           service::PercentEncode("&pairing=") + pairingSecret +
           "&output=image%2Fjpeg&error=L&type=0&margin=0&size=4&1694257661221";
}

void RTCSelectController::Awake() {
    InitConnectionManager();
    engine::Weak<RTCSelectController> self(this);
    if (auto* node = Referesh.Get())
        if (auto* button = node->GetComponent<engine::Button>())
            button->OnClick.AddListener([self] {
                if (auto* c = self.Get()) c->RefreshClients();
            });
    if (auto* node = ShowDelay.Get())
        if (auto* button = node->GetComponent<engine::Button>())
            button->OnClick.AddListener([self] {
                if (auto* c = self.Get()) c->ShowDelayCamera();
            });
    if (auto* node = ClosePanelBtn.Get())
        if (auto* button = node->GetComponent<engine::Button>())
            button->OnClick.AddListener([self] {
                if (auto* c = self.Get()) {
                    SetActive(c->SelectPage, false);
                    SetActive(c->ResolutionPanel, false);
                }
            });
}

void RTCSelectController::InitConnectionManager() {
    engine::Weak<RTCSelectController> self(this);
    if (!connectionManager) {
        // No remote picture can come without WebRTC: the panel says what is missing and makes no
        // connection; the rest of the practice screen works as before.
        if (auto library = RemotePlatform::Current().Library(); !library) {
            engine::Log::Warning("The remote-camera panel stays off: " + library.Error());
            SetLinkStatus("此设备无法使用远程摄像头：" + library.Error());
            // No code can pair and nothing can be refreshed: an empty white frame and a button
            // that does nothing would only suggest otherwise.
            if (Node* qr = QRCode.Get()) qr->Parent()->SetActive(false);
            SetActive(Referesh, false);
            return;
        }
        auto user = service::Store::GetUser();
        const std::string userId = user && user->Id && !user->Id->empty() ? *user->Id : service::NewUuid();
        connectionManager = std::make_shared<ConnectionManager>(userId, service::Store::DeviceUniqueId());
        // The keeper is this panel's, and so is the manager it connects.
        _link = std::make_unique<LinkKeeper>(engine::App::Current().RealClock(),
                                             [this] { connectionManager->WebSocketConnect(); });
        _link->Connect();
        _webrtcTask = StartTask(connectionManager->InitializeWebRTC());
        // The manager's events run on the main thread during DispatchMessage (this panel's Update).
        connectionManager->OnConnectSuccess.AddListener([self] {
            if (auto* c = self.Get()) {
                c->_link->Opened();
                c->Register();
            }
        });
        connectionManager->OnSelfConnectionClosed.AddListener([self](int code) {
            auto* c = self.Get();
            if (c && !c->applicationQuit) c->_link->Closed(code);
        });
    }
    connectionManager->OnTrack.AddListener(
        [self](const std::string& sender, const std::string& connection, const Text& system,
               const platform::RTCTrackEvent& event) {
            if (auto* c = self.Get()) c->TrackArrived(sender, connection, system, event);
        });
    connectionManager->OnClient.AddListener([self](const remote::ClientInfo& client) {
        engine::Log::Info("OnClient:" + client.DeviceName.value_or(""));
        if (auto* c = self.Get()) c->RefreshClients();
    });
    connectionManager->OnClientClose.AddListener([self](const std::string& clientId) {
        engine::Log::Info("OnClientClose:" + clientId);
        if (auto* c = self.Get()) c->RefreshClients();
    });
}

void RTCSelectController::Register() {
    if (connectionManager->ClientInfo) {
        // A reconnect: the manager sent its registration again, and the link on screen (if any)
        // must pair on the new connection too.
        if (!_pairingSecret.empty()) connectionManager->OfferPairingLink(_pairingSecret);
        return;
    }
    // At once, before any QR code is shown: the first registration of a signed-out device's
    // random user id is what makes the group its own.
    connectionManager->RegisterClient("Server", "跳舞测试");
    engine::Log::Info("Remote camera: registered as " + connectionManager->SocketId);
    if (Node* page = SelectPage.Get(); page && page->ActiveInHierarchy()) OfferPairingLink();
}

void RTCSelectController::PairingCodeVisible(bool visible) {
    if (!visible) {
        WithdrawPairingLink();
        return;
    }
    // Not registered yet: Register offers the link once it is.
    if (connectionManager && connectionManager->ClientInfo && _pairingSecret.empty()) OfferPairingLink();
}

void RTCSelectController::OfferPairingLink() {
    _pairingSecret = service::NewSecretText(16);
    connectionManager->OfferPairingLink(_pairingSecret);
    // The code of an earlier showing pairs no more; it is not shown while the new one comes.
    if (Node* qr = QRCode.Get())
        if (auto* image = qr->GetComponent<engine::Image>()) image->SetTexture(nullptr);
    RunTask(ShowPairingCode(engine::Weak<RTCSelectController>(this), QrCodeUrl(connectionManager->SocketId, _pairingSecret),
                            _pairingSecret));
}

engine::Task RTCSelectController::ShowPairingCode(engine::Weak<RTCSelectController> self, std::string url,
                                                  std::string secret) {
    auto fetch = service::WebRequestHelper::FetchPicture(std::move(url));
    std::shared_ptr<engine::Texture> texture = co_await std::move(fetch);
    auto* c = self.Get();
    Node* qr = c ? c->QRCode.Get() : nullptr;
    // A code that came after its link was withdrawn is not shown.
    if (!texture || !qr || c->_pairingSecret != secret) co_return;
    if (auto* image = qr->GetComponent<engine::Image>()) image->SetTexture(texture);
    const float w = static_cast<float>(texture->Width());
    const float h = static_cast<float>(texture->Height());
    qr->SetSize({w, h});
    if (auto* element = qr->GetComponent<engine::LayoutElement>()) element->SetPreferredSize(w, h);
    Node* frame = qr->Parent();
    if (frame && frame->Name() == "QRFrame") {
        const float fw = w + 2 * QrQuietZone, fh = h + 2 * QrQuietZone;
        frame->SetSize({fw, fh});
        if (auto* element = frame->GetComponent<engine::LayoutElement>()) element->SetPreferredSize(fw, fh);
    }
    engine::Log::Info("Remote camera: the pairing QR code is shown");
}

void RTCSelectController::WithdrawPairingLink() {
    if (_pairingSecret.empty()) return;
    _pairingSecret.clear();
    if (connectionManager) connectionManager->OfferPairingLink("");
    if (Node* qr = QRCode.Get())
        if (auto* image = qr->GetComponent<engine::Image>()) image->SetTexture(nullptr);
    engine::Log::Info("Remote camera: the pairing link was withdrawn");
}

void RTCSelectController::Update() {
    if (!connectionManager) return;
    connectionManager->DispatchMessage();
    _link->Update();
    ShowLinkStatus();
}

void RTCSelectController::ShowLinkStatus() {
    switch (_link->GetState()) {
        case LinkKeeper::State::Connecting: SetLinkStatus("正在连接…"); return;
        case LinkKeeper::State::Waiting: {
            const int seconds = std::max(1, static_cast<int>(std::ceil(_link->SecondsUntilRetry())));
            SetLinkStatus("连接已断开，" + std::to_string(seconds) + " 秒后重试");
            return;
        }
        case LinkKeeper::State::Refused: SetLinkStatus("服务拒绝了连接，请重新登录"); return;
        case LinkKeeper::State::Idle:
        case LinkKeeper::State::Connected:
        case LinkKeeper::State::Stopped: SetLinkStatus(""); return;
    }
}

void RTCSelectController::SetLinkStatus(const std::string& text) {
    Node* node = LinkStatus.Get();
    if (!node) return;
    if (auto* label = node->GetComponent<engine::Text>(); label && label->Content() != text) label->SetContent(text);
    if (node->ActiveSelf() != !text.empty()) node->SetActive(!text.empty());
}

void RTCSelectController::OnApplicationQuit() {
    applicationQuit = true;
    if (_link) _link->Stop();
    if (connectionManager) connectionManager->Dispose();
}

void RTCSelectController::OnDestroy() {
    if (!connectionManager) return;
    connectionManager->CloseRTCConnection(_connectionId, _senderClientId);
    WithdrawPairingLink();
    connectionManager->Dispose();
}

void RTCSelectController::RefreshClients() {
    const auto url = service::Store::GetUserClientsUrl();
    if (!url) return;
    engine::Weak<RTCSelectController> self(this);
    RunTask(service::WebRequestHelper::Get<std::vector<remote::ClientInfo>>(
        *url,
        [self](std::vector<remote::ClientInfo> clients) {
            auto* c = self.Get();
            if (!c) return;
            Clean(c->ClientsContainer);
            Node* container = c->ClientsContainer.Get();
            Node* rowTemplate = c->ClientInfoItem.Get();
            if (!container || !rowTemplate) return;
            for (const remote::ClientInfo& client : clients) {
                if (client.CleintRoleType.value_or("") != "Client") continue;
                Node& row = engine::Instantiate(*rowTemplate, *container);
                row.SetActive(true);
                if (auto* item = row.GetComponent<RTCSelectItem>())
                    item->Init(client.DeviceName.value_or(""), [self, client] {
                        if (auto* panel = self.Get()) {
                            panel->selectedClient = client;
                            panel->BindAndShowResolution();
                        }
                    });
            }
        },
        nullptr));
}

void RTCSelectController::BindAndShowResolution() {
    SetActive(ResolutionPanel, true);
    Clean(ResolutionItemContainer);
    Node* container = ResolutionItemContainer.Get();
    Node* rowTemplate = ResolutionItemTemplate.Get();
    if (!container || !rowTemplate || !selectedClient) return;
    if (static_cast<int>(selectedClient->Cameras.size()) <= cameraIndex) return;
    const auto& resolutions = selectedClient->Cameras[static_cast<size_t>(cameraIndex)].Resolutions;
    engine::Weak<RTCSelectController> self(this);
    for (size_t i = 0; i < resolutions.size(); ++i) {
        Node& row = engine::Instantiate(*rowTemplate, *container);
        row.SetActive(true);
        const int index = static_cast<int>(i);
        if (auto* item = row.GetComponent<RTCSelectItem>())
            item->Init(std::to_string(resolutions[i].Width) + "*" + std::to_string(resolutions[i].Height), [self, index] {
                auto* c = self.Get();
                if (!c || !c->selectedClient) return;
                SetActive(c->ResolutionPanel, false);
                const remote::ClientInfo client = *c->selectedClient;
                c->CameraClicked(client, index);
            });
    }
}

void RTCSelectController::CameraClicked(const remote::ClientInfo& client, int index) {
    if (!connectionManager) return;
    if (!_connectionId.empty() && !_senderClientId.empty())
        connectionManager->CloseRTCConnection(_connectionId, _senderClientId);
    selectedClient = client;
    if (client.Cameras.empty() || index < 0 || index >= static_cast<int>(client.Cameras[0].Resolutions.size())) {
        engine::Log::Warning("CameraClicked: the client has no camera size " + std::to_string(index));
        return;
    }
    const Camera& camera = client.Cameras[0];
    connectionManager->RequestCamera(client.SenderClientId.value_or(""), camera.Name.value_or(""),
                                     camera.Resolutions[static_cast<size_t>(index)]);
}

void RTCSelectController::TrackArrived(const std::string& sender, const std::string& connection, const Text& system,
                                       const platform::RTCTrackEvent& event) {
    engine::Log::Info("OnTrack" + sender + "," + connection);
    _senderClientId = sender;
    _connectionId = connection;
    auto video = std::dynamic_pointer_cast<platform::VideoStreamTrack>(event.Track);
    if (!video) return;
    engine::Weak<RTCSelectController> self(this);
    // The library raises it on the main thread, from the per-frame update.
    video->OnVideoReceived = [self, system](const std::shared_ptr<engine::Texture>& texture) {
        if (auto* c = self.Get()) c->VideoReceived(texture, system);
    };
}

void RTCSelectController::VideoReceived(const std::shared_ptr<engine::Texture>& texture, const Text& system) {
    engine::Log::Info("OnVideoReceived");
    if (Node* image = RemoteImage.Get()) {
        if (auto* picture = image->GetComponent<engine::Image>()) picture->SetTexture(texture);
        image->SetScale({-1, 1});
        image->SetActive(true);
        if (selectedClient) {
            const std::string name =
                selectedClient->Cameras.empty() ? std::string() : selectedClient->Cameras[0].Name.value_or("");
            if (name == "Camera 0") image->SetRotation(-90);
            else if (name == "Camera 1") image->SetRotation(90);
        } else {
            image->SetRotation(system.value_or("") == "ios" ? -90 : 0);
        }
    }
    SetActive(SelectPage, false);
    // The music screen has no video picture to lay out again: only the pictures are refitted.
    if (auto* music = DelayCameraAudioController.Get()) {
        music->ThridVideoType = practice::ThridVideoType::RTC;
        music->Resize(practice::ResizeReason::CustomResize);
    }
    if (auto* screen = DelayCameraController.Get()) {
        screen->ThridVideoType = practice::ThridVideoType::RTC;
        screen->LayoutChanged(static_cast<int>(practice::Layout::Layoutertical));
    }
}

void RTCSelectController::ShowDelayCamera() {
    if (auto* screen = DelayCameraController.Get()) {
        if (screen->ThridVideoType == practice::ThridVideoType::Delay) {
            shell::Toast::Message("延时摄像头以启用");
        } else {
            SetActive(SelectPage, false);
            screen->ThridVideoType = practice::ThridVideoType::Delay;
            // The delayed display starts (again) first, so the layout change finds it running and
            // does not start a second one.
            screen->ShowDelayCamera();
            screen->LayoutChanged(static_cast<int>(practice::Layout::Layoutertical));
        }
    }
    // The music screen keeps its layout.
    if (auto* music = DelayCameraAudioController.Get()) {
        if (music->ThridVideoType == practice::ThridVideoType::Delay) {
            shell::Toast::Message("延时摄像头以启用");
        } else {
            SetActive(SelectPage, false);
            music->ThridVideoType = practice::ThridVideoType::Delay;
            music->ShowDelayCamera();
        }
    }
}

}  // namespace remote
