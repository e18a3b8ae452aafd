#pragma once
// The remote-camera panel of both practice screens: owns the device's ConnectionManager (role
// "Server"), registers once as it connects (signed out: under a random user id), offers a pairing
// link with a new secret each time its selection page comes into view and shows that link's QR
// code (the link is withdrawn as the page goes out of view), lists the user's camera clients
// and the sizes of the chosen one's first camera, asks for a camera, shows the received picture in
// the screen's third picture (turned and mirrored) and switches the screen to it, and switches
// back to the delayed camera on request (the music screen keeps its layout in both switches).
// When its WebSocket closes it connects again after a growing pause (a LinkKeeper), not after a
// policy refusal until the access token changed, until the app quits; one line of the panel says
// why the link is down. Without WebRTC on the machine it makes no connection and says what is
// missing. Build lays out its elements; the app calls it as a practice screen loads.
//
//   auto& panel = remote::RTCSelectController::Build(screenRoot.Find("RTCCameraSelect/Content"), controller);

#include <memory>
#include <optional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "remote/ClientInfo.h"
#include "remote/ConnectionManager.h"
#include "remote/LinkKeeper.h"

namespace engine {
class Node;
}
namespace practice {
class DelayCameraController;
class DelayCameraAudioController;
}

namespace remote {

class RTCSelectController : public engine::Behaviour {
public:
    // --- Elements, set by Build (or a layout of its own) ---
    engine::Weak<engine::Node> RemoteImage;
    engine::Weak<engine::Node> Referesh;
    engine::Weak<engine::Node> ShowDelay;
    engine::Weak<engine::Node> ClientInfoItem;
    engine::Weak<engine::Node> ClientsContainer;
    // The screen the panel belongs to: one of the two is set.
    engine::Weak<practice::DelayCameraController> DelayCameraController;
    engine::Weak<practice::DelayCameraAudioController> DelayCameraAudioController;
    engine::Weak<engine::Node> SelectPage;
    engine::Weak<engine::Node> QRCode;
    engine::Weak<engine::Node> ResolutionPanel;
    engine::Weak<engine::Node> ResolutionItemContainer;
    engine::Weak<engine::Node> ResolutionItemTemplate;
    // Hides the selection page (and the size list); the link stays. May be absent.
    engine::Weak<engine::Node> ClosePanelBtn;
    // A text: why the link is down (connecting, waiting to retry, refused, no WebRTC); hidden
    // while the link is up. May be absent.
    engine::Weak<engine::Node> LinkStatus;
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

    // Lays out the panel's pages in `content` (the selection page with the QR code, the buttons and
    // the client rows; the size list) and adds the controller to `content`; the screen's third
    // picture (its DelayImage) becomes RemoteImage. A music screen (IsMusic) is set as
    // DelayCameraAudioController, the video screen as DelayCameraController.
    static RTCSelectController& Build(engine::Node& content, practice::DelayCameraController& screen);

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
    void Register();
    void TrackArrived(const std::string& sender, const std::string& connection, const Text& system,
                      const platform::RTCTrackEvent& event);
    void VideoReceived(const std::shared_ptr<engine::Texture>& texture, const Text& system);
    void OfferPairingLink();
    // Fetches the pairing QR code of `url` and shows it, unless the controller is gone or its
    // link was withdrawn (the secret changed) by the time the picture is there.
    static engine::Task ShowPairingCode(engine::Weak<RTCSelectController> self, std::string url, std::string secret);
    void WithdrawPairingLink();
    void ShowLinkStatus();
    void SetLinkStatus(const std::string& text);

    std::unique_ptr<LinkKeeper> _link;
    std::string _senderClientId;
    std::string _connectionId;
    engine::TaskHandle _webrtcTask;
    bool _pairingCodeVisible = false;
    // Never logged: whoever has it may pair a camera while it is on screen.
    std::string _pairingSecret;
};

}  // namespace remote
