#pragma once
// The remote-camera panel of both practice screens: owns the device's ConnectionManager (role
// "Server"), registers once as it connects (signed out: under a random user id), offers a pairing
// link with a new secret each time its selection page comes into view and shows that link's QR
// code (the link is withdrawn as the page goes out of view), lists the user's camera clients
// and the sizes of the chosen one's first camera, asks for a camera, shows the received picture
// in the screen's third picture (turned and mirrored) and has the screen show it, and gives the
// slot back to the delayed camera on request; the screen alone decides how it lays itself out
// for each (practice::ThirdPicture).
// When its WebSocket closes it connects again after a growing pause (a LinkKeeper), not after a
// policy refusal until the access token changed, until the app quits; one line of the panel says
// why the link is down. Without WebRTC on the machine it makes no connection and says what is
// missing. Build lays out its elements; the app calls it as a practice screen loads.
//
//   auto& panel = remote::RTCSelectController::Build(*screenRoot.Find("RTCCameraSelect/Content"), screen);

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "remote/ClientInfo.h"
#include "remote/ConnectionManager.h"
#include "remote/LinkKeeper.h"
#include "ui/ListFromTemplate.h"

namespace engine {
class Button;
class Image;
class Node;
class Text;
}  // namespace engine
namespace practice {
class ThirdPicture;
}

namespace remote {

class RTCSelectController : public engine::Behaviour {
public:
    // --- Elements, set by Build as it makes them ---
    // The screen's third picture (its ThirdPictureSlot), where the remote camera's pictures go.
    engine::Weak<engine::Node> RemoteImage;
    engine::Weak<engine::Button> Referesh;
    engine::Weak<engine::Button> ShowDelay;
    // Hides the selection page (and the size list); the link stays.
    engine::Weak<engine::Button> ClosePanelBtn;
    // The page with the pairing code, the buttons and the camera clients.
    engine::Weak<engine::Node> SelectPage;
    engine::Weak<engine::Image> QRCode;
    // The camera clients' rows (copies of ClientInfoItem), in a list that scrolls.
    engine::Weak<engine::Node> ClientInfoItem;
    engine::Weak<engine::Node> ClientsContainer;
    // Says that no camera client is there yet; hidden while rows are.
    engine::Weak<engine::Node> NoClients;
    // The page of the chosen client's capture sizes, over the selection page.
    engine::Weak<engine::Node> ResolutionPanel;
    engine::Weak<engine::Node> ResolutionItemContainer;
    engine::Weak<engine::Node> ResolutionItemTemplate;
    // Why the link is down (connecting, waiting to retry, refused, no WebRTC); hidden while the
    // link is up.
    engine::Weak<engine::Text> LinkStatus;
    static constexpr const char* LinkStatusName = "LinkStatus";

    // --- State ---
    std::shared_ptr<ConnectionManager> connectionManager;
    std::optional<remote::ClientInfo> selectedClient;
    int cameraIndex = 0;
    bool applicationQuit = false;
    const std::string& SenderClientId() const { return _senderClientId; }
    const std::string& ConnectionId() const { return _connectionId; }
    // When the link is made again; null without a connection manager.
    const LinkKeeper* Link() const { return _link.get(); }

    // Lays out the panel's pages in `content`, filling whatever size it has (the selection page
    // with the QR code, the buttons and the client list; the size list) and adds the controller to
    // `content`. The panel reaches its screen only through `screen`, which must be a component of
    // that screen (the panel stops calling it once it is destroyed); its slot becomes RemoteImage.
    static RTCSelectController& Build(engine::Node& content, practice::ThirdPicture& screen);
    // The screen whose third picture the panel fills, or null once it is gone.
    practice::ThirdPicture* Screen() const;

    // The pairing link and its QR-code address, from the settings, this device's client id and the
    // secret of one showing of the code ("clientId" and "pairing" query keys).
    static std::string PairingLink(const std::string& clientId, const std::string& pairingSecret);
    static std::string QrCodeUrl(const std::string& clientId, const std::string& pairingSecret);
    // The secret of the pairing link on screen now; empty while none is.
    const std::string& PairingSecret() const { return _pairingSecret; }
    // The selection page (with the QR code) came into view or went out of it: each showing offers
    // a link with a new secret (once registered), and going out of view withdraws it.
    void PairingCodeVisible(bool visible);

    void RefreshClients();
    // Lists the camera clients among `clients` (the service's answer to RefreshClients), or says
    // that there are none.
    void ShowClients(const std::vector<remote::ClientInfo>& clients);
    void CameraClicked(const remote::ClientInfo& client, int index);
    void BindAndShowResolution();
    // The delayed-camera button.
    void ShowDelayCamera();
    // The app is quitting: no reconnect follows the close.
    void OnApplicationQuit();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    std::string TypeName() const override { return "RTCSelectController"; }

private:
    void InitConnectionManager();
    // This device cannot use WebRTC: the page says why and keeps only what still works.
    void ShowWithoutWebRtc(const std::string& reason);
    // The connection manager's events.
    void LinkOpened();
    void LinkClosed(int code);
    void ClientCame(const remote::ClientInfo& client);
    void ClientLeft(const std::string& clientId);
    void ClosePages();
    void HideSizes();
    void ClientChosen(const remote::ClientInfo& client);
    void ChooseSize(int index);
    void Register();
    void TrackArrived(const std::string& sender, const std::string& connection, const Text& system,
                      const platform::RTCTrackEvent& event);
    void VideoReceived(const Text& system, const std::shared_ptr<engine::Texture>& texture);
    void OfferPairingLink();
    // Fetches the pairing QR code of `url` and shows it, unless the controller is gone or its
    // link was withdrawn (the secret changed) by the time the picture is there.
    static engine::Task ShowPairingCode(engine::Weak<RTCSelectController> self, std::string url, std::string secret);
    void WithdrawPairingLink();
    void ShowLinkStatus();
    void SetLinkStatus(const std::string& text);

    practice::ThirdPicture* _screen = nullptr;
    // Turns null with the screen's component: the interface itself cannot be watched.
    engine::Weak<engine::Object> _screenLife;
    // How to pair a camera: shown while the link is up, in the place of the line about the link.
    engine::Weak<engine::Node> _hint;
    std::optional<ui::ListFromTemplate> _clientRows;
    std::optional<ui::ListFromTemplate> _sizeRows;
    // Shown only without WebRTC: the mark above the reason and the room round them.
    std::vector<engine::Weak<engine::Node>> _withoutWebRtcOnly;
    // Hidden without WebRTC: the pairing hint and the client list.
    std::vector<engine::Weak<engine::Node>> _withWebRtcOnly;
    std::unique_ptr<LinkKeeper> _link;
    std::string _senderClientId;
    std::string _connectionId;
    engine::TaskHandle _webrtcTask;
    bool _pairingCodeVisible = false;
    // Never logged: whoever has it may pair a camera while it is on screen.
    std::string _pairingSecret;
};

}  // namespace remote
