#include "remote/RTCSelectController.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Assert.h"
#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/LayoutElement.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "practice/PracticeTypes.h"
#include "practice/ThirdPicture.h"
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
#include "ui/Kit.h"
#include "ui/ScrollList.h"

namespace remote {

namespace {

using engine::Node;

// The light margin round the QR code, in units: four modules of the generator's size 4.
constexpr float QrQuietZone = 16;
// The code's size before its picture is there (the generator's picture for a pairing link).
constexpr float QrSize = 112;
// The smallest the code is drawn where the page is short (a landscape panel): a phone's camera
// still reads it from a hand's width away.
constexpr float QrMinSize = 64;
// One line of the caption or body size.
constexpr float LineHeight = 20;
// The header's buttons: wide enough for two characters at the body size, a touch target high.
constexpr float HeaderButtonWidth = 64;
// The reason the panel cannot work, in the panel's warning colour.
constexpr engine::Color Warning = engine::Color::Rgb(255, 196, 87);

void SetActive(const engine::Weak<Node>& node, bool active) {
    if (auto* n = node.Get()) n->SetActive(active);
}

// Pins a button of the page's header to the page's top edge (at `x`: 0 left, 1 right), outside
// the page's column, which leaves the header's height free for it.
// The code's frame asks for the code at its own size plus the quiet zone, and gives way down to
// its smallest where the page is short; the code is drawn square in what it gets.
void SizeCodeFrame(Node& frame, float width, float height) {
    ui::Fixed(frame, width + 2 * QrQuietZone, height + 2 * QrQuietZone)
        .SetMinHeight(std::min(height, QrMinSize) + 2 * QrQuietZone);
}

void PinToHeader(Node& button, float x) {
    button.Get<engine::LayoutElement>().SetIgnoreLayout(true);
    button.SetAnchors({x, 0}, {x, 0});
    button.SetPivot({x, 0});
    button.SetPosition({x == 0 ? ui::Gap::Medium : -ui::Gap::Medium, ui::Gap::Small});
}

// A list row: a button across its list with the row's text on the left (the caption `Label`, as
// the rows were first named) and a chevron on the right. Hidden, as the list's template.
Node& RowTemplate(Node& parent, std::string name) {
    Node& row = ui::TextButton(parent, std::move(name), "", ui::DarkButton()).GetNode();
    ui::ExpandWidth(row);
    engine::Text& text = row.Find("Label")->Get<engine::Text>();
    text.SetAlignment(engine::TextAlignment::MiddleLeft);
    ui::ExpandWidth(text.GetNode());
    Node& chevron = row.AddChild(ui::IconName);
    ui::Fixed(chevron, ui::FontSize::DenseIcon, ui::FontSize::DenseIcon);
    ui::Icon(chevron, "Glyph", ui::Icons::ChevronRight, ui::FontSize::DenseIcon, ui::Dark::SecondaryText);
    row.AddComponent<RTCSelectItem>().Text = &text;
    row.SetActive(false);
    return row;
}

}  // namespace

RTCSelectController& RTCSelectController::Build(Node& content, practice::ThirdPicture& screen) {
    auto* screenObject = dynamic_cast<engine::Object*>(&screen);
    ENGINE_ASSERT(screenObject, "RTCSelectController::Build: pass the practice screen's component as its ThirdPicture");
    // The panel's node stays active while a remote picture is shown (its per-frame dispatch keeps
    // the link running), so it draws nothing and takes no taps itself: its pages carry the
    // background, and the pictures stay in view once the selection page is hidden.
    engine::Color background = ui::Dark::Panel;
    float corner = ui::Size::CardRadius;
    if (Node* panel = content.Parent())
        if (auto* image = panel->GetComponent<engine::Image>()) {
            background = image->GetColor();
            corner = image->CornerRadius();
            image->SetEnabled(false);
        }
    // The screen turns the first box it finds in the panel between a column and a row as the
    // display turns; that must be the area's own, never one of the pages'.
    if (!content.GetComponent<engine::HVLayoutGroup>()) ui::MakeBox(content, true);
    auto page = [&](Node& node) {
        auto& image = node.AddComponent<engine::Image>();
        // Opaque: the moving pictures behind would show through the rows and the QR code.
        image.SetColor(background.WithAlpha(1));
        image.SetCornerRadius(corner);
        // A page fills the panel's area, whatever size the screen gives it.
        ui::ExpandBoth(node);
        ui::MakeBox(node, true, ui::Box{ui::Gap::Small, {ui::Gap::Medium, ui::Gap::Medium, ui::Gap::Small, ui::Gap::Medium},
                                        engine::TextAlignment::UpperCenter});
    };
    const ui::TextStyle title{ui::FontSize::ListTitle, ui::Dark::Text, engine::TextAlignment::MiddleCenter, true};
    const ui::TextStyle note{ui::FontSize::Caption, ui::Dark::SecondaryText, engine::TextAlignment::MiddleCenter, false,
                             engine::TextOverflow::Wrap};

    // The selection page, top to bottom: the header (refresh, title, close), the reason the link
    // is down, the pairing code and its hint, the camera clients (the room left over, scrolling
    // when they are more than it holds) and the switch back to the delayed camera.
    Node& select = content.AddChild("SelectPage");
    page(select);
    engine::Text& header = ui::Label(select, "Title", "远程摄像头", title);
    ui::Fixed(header.GetNode(), -1, ui::Size::TouchTarget);
    ui::ExpandWidth(header.GetNode());
    // Hides the selection page only: the remote link stays, and the screen's add button brings
    // the page back.
    engine::Button& close = ui::TextButton(select, "ClosePanelBtn", "关闭", ui::DarkButton(HeaderButtonWidth));
    PinToHeader(close.GetNode(), 1);
    engine::Button& refresh = ui::TextButton(select, "Referesh", "刷新", ui::DarkButton(HeaderButtonWidth));
    PinToHeader(refresh.GetNode(), 0);

    // Without WebRTC the reason stands in the middle of the page under a mark; the room round it
    // is there only then.
    Node& above = ui::Spacer(select, "UnavailableSpaceAbove");
    Node& mark = select.AddChild("UnavailableIcon");
    ui::Fixed(mark, 48, 48);
    ui::Icon(mark, "Glyph", ui::Icons::VideocamOff, 48, Warning);

    // The generator's picture has no margin; scanners need a light quiet zone round the code.
    Node& qrFrame = select.AddChild("QRFrame");
    SizeCodeFrame(qrFrame, QrSize, QrSize);
    qrFrame.AddComponent<engine::Image>().SetColor(engine::Color::White());
    Node& qr = ui::FullRect(qrFrame, "QRCode", QrQuietZone, QrQuietZone, QrQuietZone, QrQuietZone);
    engine::Image& qrPicture = qr.AddComponent<engine::Image>();
    qrPicture.SetPreserveAspect(true);
    // Hidden while the link is up, and then it takes no room; while it shows, it stands where the
    // hint is, so that the page needs no more room for it.
    engine::Text& status = ui::Label(select, RTCSelectController::LinkStatusName, "",
                                     {ui::FontSize::Body, Warning, engine::TextAlignment::MiddleCenter, false,
                                      engine::TextOverflow::Wrap});
    ui::Fixed(status.GetNode(), -1, LineHeight);
    ui::ExpandWidth(status.GetNode());
    status.GetNode().SetActive(false);
    Node& below = ui::Spacer(select, "UnavailableSpaceBelow");
    for (Node* node : {&above, &mark, &below}) node->SetActive(false);
    engine::Text& hint = ui::Label(select, "Hint", "用手机扫码，把手机当作远程摄像头", note);
    ui::Fixed(hint.GetNode(), -1, LineHeight);
    ui::ExpandWidth(hint.GetNode());

    const ui::ScrollList clientScroll =
        ui::ScrollList::Make(select, "Clients", "ClientsContainer", ui::ScrollList::Vertical, ui::Box{ui::Gap::Tiny});
    Node& clients = clientScroll.Content;
    Node& clientList = clientScroll.Viewport;
    ui::ExpandBoth(clientList).SetMinHeight(ui::Size::TouchTarget);
    engine::Text& none = ui::Caption(clientList, "NoClients", "还没有摄像头：用另一部设备扫码连接", note);
    Node& clientTemplate = RowTemplate(select, "ClientInfoItem");

    engine::Button& showDelay = ui::TextButton(select, "ShowDelay", "延时摄像头", ui::DarkButton());
    ui::ExpandWidth(showDelay.GetNode());

    // The size list opens over the selection page, where that page sits (inside the area's
    // margins), rather than beside it: the two together do not fit the panel in either orientation.
    const engine::Padding margins = content.Get<engine::HVLayoutGroup>().GetPadding();
    Node& sizes = ui::FullRect(content, "ResolutionPanel", margins.left, margins.top, margins.right, margins.bottom);
    page(sizes);
    engine::Text& sizesTitle = ui::Label(sizes, "Title", "选择画面大小", title);
    ui::Fixed(sizesTitle.GetNode(), -1, ui::Size::TouchTarget);
    ui::ExpandWidth(sizesTitle.GetNode());
    const ui::ScrollList sizeScroll =
        ui::ScrollList::Make(sizes, "Sizes", "ResolutionItemContainer", ui::ScrollList::Vertical, ui::Box{ui::Gap::Tiny});
    Node& sizeRows = sizeScroll.Content;
    ui::ExpandBoth(sizeScroll.Viewport).SetMinHeight(ui::Size::TouchTarget);
    Node& sizeTemplate = RowTemplate(sizes, "ResolutionItemTemplate");
    engine::Button& back = ui::TextButton(sizes, "Back", "返回", ui::DarkButton());
    ui::ExpandWidth(back.GetNode());
    sizes.SetActive(false);

    // Last, so that the controller wakes (when the area is already shown) with its elements made.
    auto& controller = content.AddComponent<RTCSelectController>();
    controller._screen = &screen;
    controller._screenLife = screenObject;
    controller.RemoteImage = screen.ThirdPictureSlot();
    controller.SelectPage = &select;
    controller.ClosePanelBtn = &close;
    controller.Referesh = &refresh;
    controller.LinkStatus = &status;
    controller._hint = &hint.GetNode();
    controller.QRCode = &qrPicture;
    controller.ClientsContainer = &clients;
    controller.NoClients = &none.GetNode();
    controller.ClientInfoItem = &clientTemplate;
    controller._clientRows.emplace(clients, clientTemplate);
    controller.ShowDelay = &showDelay;
    controller.ResolutionPanel = &sizes;
    controller.ResolutionItemContainer = &sizeRows;
    controller.ResolutionItemTemplate = &sizeTemplate;
    controller._sizeRows.emplace(sizeRows, sizeTemplate);
    for (Node* node : {&above, &mark, &below}) controller._withoutWebRtcOnly.emplace_back(node);
    for (Node* node : {&qrFrame, &hint.GetNode(), &clientList, &refresh.GetNode()}) controller._withWebRtcOnly.emplace_back(node);
    close.OnClick.AddListener(engine::Bind(&controller, &RTCSelectController::ClosePages));
    refresh.OnClick.AddListener(engine::Bind(&controller, &RTCSelectController::RefreshClients));
    showDelay.OnClick.AddListener(engine::Bind(&controller, &RTCSelectController::ShowDelayCamera));
    back.OnClick.AddListener(engine::Bind(&controller, &RTCSelectController::HideSizes));
    select.AddComponent<PairingCodeWatcher>().Panel = &controller;
    return controller;
}

practice::ThirdPicture* RTCSelectController::Screen() const { return _screenLife.Get() ? _screen : nullptr; }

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

void RTCSelectController::Awake() { InitConnectionManager(); }

void RTCSelectController::ClosePages() {
    SetActive(SelectPage, false);
    HideSizes();
}

void RTCSelectController::HideSizes() { SetActive(ResolutionPanel, false); }

void RTCSelectController::InitConnectionManager() {
    if (!connectionManager) {
        // No remote picture can come without WebRTC: the panel says what is missing and makes no
        // connection; the rest of the practice screen works as before.
        if (auto library = RemotePlatform::Current().Library(); !library) {
            engine::Log::Warning("The remote-camera panel stays off: " + library.Error());
            ShowWithoutWebRtc(library.Error());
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
        connectionManager->OnConnectSuccess.AddListener(engine::Bind(this, &RTCSelectController::LinkOpened));
        connectionManager->OnSelfConnectionClosed.AddListener(engine::Bind(this, &RTCSelectController::LinkClosed));
    }
    connectionManager->OnTrack.AddListener(engine::Bind(this, &RTCSelectController::TrackArrived));
    connectionManager->OnClient.AddListener(engine::Bind(this, &RTCSelectController::ClientCame));
    connectionManager->OnClientClose.AddListener(engine::Bind(this, &RTCSelectController::ClientLeft));
}

void RTCSelectController::ShowWithoutWebRtc(const std::string& reason) {
    SetLinkStatus("此设备无法使用远程摄像头：" + reason);
    // No code can pair and nothing can be listed or refreshed: an empty white frame, an empty
    // list and a button that does nothing would only suggest otherwise. The reason takes the
    // middle of the page instead.
    for (const auto& node : _withWebRtcOnly) SetActive(node, false);
    for (const auto& node : _withoutWebRtcOnly) SetActive(node, true);
    if (engine::Text* status = LinkStatus.Get()) {
        status->SetFontSize(ui::FontSize::ListTitle);
        // As many lines as the reason takes.
        status->GetNode().Get<engine::LayoutElement>().SetPreferredHeight(-1);
        status->GetNode().Get<engine::LayoutElement>().SetMinHeight(-1);
    }
}

void RTCSelectController::LinkOpened() {
    _link->Opened();
    Register();
}

void RTCSelectController::LinkClosed(int code) {
    if (!applicationQuit) _link->Closed(code);
}

void RTCSelectController::ClientCame(const remote::ClientInfo& client) {
    engine::Log::Info("OnClient:" + client.DeviceName.value_or(""));
    RefreshClients();
}

void RTCSelectController::ClientLeft(const std::string& clientId) {
    engine::Log::Info("OnClientClose:" + clientId);
    RefreshClients();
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
    if (engine::Image* qr = QRCode.Get()) qr->SetTexture(nullptr);
    RunTask(ShowPairingCode(engine::Weak<RTCSelectController>(this), QrCodeUrl(connectionManager->SocketId, _pairingSecret),
                            _pairingSecret));
}

engine::Task RTCSelectController::ShowPairingCode(engine::Weak<RTCSelectController> self, std::string url,
                                                  std::string secret) {
    auto fetch = service::WebRequestHelper::FetchPicture(std::move(url));
    std::shared_ptr<engine::Texture> texture = co_await std::move(fetch);
    auto* c = self.Get();
    engine::Image* qr = c ? c->QRCode.Get() : nullptr;
    // A code that came after its link was withdrawn is not shown.
    if (!texture || !qr || c->_pairingSecret != secret) co_return;
    qr->SetTexture(texture);
    // The code is shown at its own size, one unit a pixel, where the page has the room.
    if (Node* frame = qr->GetNode().Parent())
        SizeCodeFrame(*frame, static_cast<float>(texture->Width()), static_cast<float>(texture->Height()));
    engine::Log::Info("Remote camera: the pairing QR code is shown");
}

void RTCSelectController::WithdrawPairingLink() {
    if (_pairingSecret.empty()) return;
    _pairingSecret.clear();
    if (connectionManager) connectionManager->OfferPairingLink("");
    if (engine::Image* qr = QRCode.Get()) qr->SetTexture(nullptr);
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
    engine::Text* label = LinkStatus.Get();
    if (!label) return;
    if (label->Content() != text) label->SetContent(text);
    Node& node = label->GetNode();
    if (node.ActiveSelf() != !text.empty()) node.SetActive(!text.empty());
    // The hint has nothing to say while the link is down, or without WebRTC.
    if (Node* hint = _hint.Get(); hint && connectionManager && hint->ActiveSelf() != text.empty()) hint->SetActive(text.empty());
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
    RunTask(service::WebRequestHelper::Get<std::vector<remote::ClientInfo>>(
        *url, engine::Bind(this, &RTCSelectController::ShowClients), nullptr));
}

void RTCSelectController::ShowClients(const std::vector<remote::ClientInfo>& clients) {
    if (!_clientRows) return;
    // The panel's own device (a Server) and the others of the group that serve no camera are not
    // listed.
    std::vector<remote::ClientInfo> cameras;
    std::copy_if(clients.begin(), clients.end(), std::back_inserter(cameras),
                 [](const remote::ClientInfo& client) { return client.CleintRoleType.value_or("") == "Client"; });
    _clientRows->Fill<remote::ClientInfo>(cameras, [this](Node& row, const remote::ClientInfo& client, std::size_t) {
        if (auto* item = row.GetComponent<RTCSelectItem>())
            item->Init(client.DeviceName.value_or(""), engine::Bind(this, &RTCSelectController::ClientChosen, client));
    });
    SetActive(NoClients, cameras.empty());
}

void RTCSelectController::ClientChosen(const remote::ClientInfo& client) {
    selectedClient = client;
    BindAndShowResolution();
}

void RTCSelectController::BindAndShowResolution() {
    SetActive(ResolutionPanel, true);
    if (!_sizeRows) return;
    _sizeRows->Clear();
    if (!selectedClient || static_cast<int>(selectedClient->Cameras.size()) <= cameraIndex) return;
    const auto& resolutions = selectedClient->Cameras[static_cast<size_t>(cameraIndex)].Resolutions;
    _sizeRows->Fill<ClientResolution>(resolutions, [this](Node& row, const ClientResolution& size, std::size_t i) {
        if (auto* item = row.GetComponent<RTCSelectItem>())
            item->Init(std::to_string(size.Width) + "*" + std::to_string(size.Height),
                       engine::Bind(this, &RTCSelectController::ChooseSize, static_cast<int>(i)));
    });
}

void RTCSelectController::ChooseSize(int index) {
    if (!selectedClient) return;
    HideSizes();
    const remote::ClientInfo client = *selectedClient;
    CameraClicked(client, index);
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
    // The library raises it on the main thread, from the per-frame update, for the track's first
    // picture and whenever the picture changes size (the texture is updated in place between).
    video->OnVideoReceived = engine::Bind(this, &RTCSelectController::VideoReceived, system);
}

void RTCSelectController::VideoReceived(const Text& system, const std::shared_ptr<engine::Texture>& texture) {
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
    // The screen lays itself out for the remote picture.
    if (practice::ThirdPicture* screen = Screen()) screen->ShowRemotePicture();
}

void RTCSelectController::ShowDelayCamera() {
    practice::ThirdPicture* screen = Screen();
    if (!screen) return;
    // The delayed picture is shown already: nothing changes, and the page stays.
    if (!screen->ShowDelayedPicture()) {
        shell::Toast::Message("延时摄像头以启用");
        return;
    }
    SetActive(SelectPage, false);
}

}  // namespace remote
