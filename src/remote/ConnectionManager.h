#pragma once
// The device's signalling and peer-connection engine: keeps its WebSocket connection (through
// WebSocketStore), acts on one received message per frame, owns the device's peer connections and
// reports what happened through events. Receiving role (role "Server"): register, request a
// camera, answer offers, receive tracks. Sending role (role "Client"): on a request, start the
// named camera and offer its video, apply the answer.
//
//   auto manager = std::make_shared<remote::ConnectionManager>(userId, clientId);
//   manager->WebSocketConnect();
//   manager->OnConnectSuccess.AddListener([&] { manager->RegisterClient("Server", "跳舞测试"); });
//   ... every frame: manager->DispatchMessage();
//
// Always held by std::shared_ptr: the negotiation tasks run on the app-wide runner
// (service::AppTaskRunner) and keep the manager alive until they end, even when its owner let go.
// Dispose closes the WebSocket, detaches the manager from its provider and drops every event
// listener, so nothing calls into an owner that is gone. Main thread only.
//
// After each registration the service may hand over short-lived credentials for its TURN relay
// (TurnCredentialsMessage); peer connections made while they are good relay through it instead of
// the turn_host setting, so that two devices on different networks still reach each other.

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/RateLimitedWarning.h"
#include "engine/Task.h"
#include "platform/WebRtc.h"
#include "remote/AnswerDescription.h"
#include "remote/ClientInfo.h"
#include "remote/IceCandidateNotification.h"
#include "remote/MyRTCPeerConnection.h"
#include "remote/OfferDescription.h"
#include "remote/RequestRejectedMessage.h"
#include "remote/ServerRequestMessage.h"
#include "remote/TurnCredentialsMessage.h"
#include "service/SecretText.h"

namespace remote {

class WebSocketProvider;

class ConnectionManager : public std::enable_shared_from_this<ConnectionManager> {
public:
    // The fixed word every app client sends as ClientType.
    static constexpr const char* ClientKind = "Stepback";

    ConnectionManager(std::string userId, std::string scoketId);
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    std::deque<std::shared_ptr<SocketObject>> Queue;
    std::vector<std::shared_ptr<MyRTCPeerConnection>> Connections;
    std::optional<remote::ClientInfo> ClientInfo;
    const std::string SocketId;
    const std::string UserId;

    engine::Event<> OnConnectSuccess;
    // Sender client id, connection id, the offerer's system, the track event.
    engine::Event<const std::string&, const std::string&, const Text&, const platform::RTCTrackEvent&> OnTrack;
    engine::Event<const ServerRequestMessage&> OnRequest;
    engine::Event<const RequestRejectedMessage&> OnReject;
    engine::Event<const remote::ClientInfo&> OnClient;
    engine::Event<int> OnSelfConnectionClosed;
    engine::Event<const std::string&> OnClientClose;
    engine::Event<const std::string&, platform::RTCPeerConnectionState> OnConnectionStateChange;

    // Connects (or reconnects) to "wss://" + the service address + "/"; the queue handler is
    // attached to the provider once. After a reconnect, the greeting of the new connection sends
    // the earlier registration again (the service binds a connection to the id it registers).
    void WebSocketConnect();
    // The WebRTC library's per-frame update; the caller runs it while it shows remote video.
    engine::Task InitializeWebRTC();
    void Dispose();
    // Once per frame: dispatches the provider's received messages, then acts on one queued object.
    void DispatchMessage();

    // The registration carries this manager's client secret (ClientInfo::ClientSecret), with which
    // a device that is not signed in keeps its place in the service across reconnects.
    remote::ClientInfo RegisterClient(const std::string& clientRoleType, const std::string& deviceName);
    // Tells the service the secret of the pairing link shown now; empty withdraws it, after which
    // no link of this device pairs until the next one is offered.
    void OfferPairingLink(const std::string& pairingSecret);
    void RequestCamera(const std::string& targetClientId, const std::string& cameraName,
                       const ClientResolution& resolution);
    void CloseRTCConnection(const std::string& connectionId, const std::string& senderClientId);
    // Sending role.
    void CreateConnection(const ServerRequestMessage& serverRequestMessage, const std::string& connectionId);
    void RejectConnection(const ServerRequestMessage& serverRequestMessage);
    // Sending role, as a camera client serves: requests from clients of this manager's user get a
    // connection (a new id), all others a refusal.
    void ServeCameraRequests();
    std::string GenerateConnectCodeAndRegister(const remote::ClientInfo& clientInfo);

    void PublishIceCandidate(const IceCandidateNotification& message);
    void PublishOffer(const OfferDescription& message);
    void PublishAnswer(const AnswerDescription& message);

    // STUN from the settings; the service's TURN relay while its credentials are good, else the
    // turn_host setting's relay with the fixed credential.
    platform::RTCConfiguration GetSelectedSdpSemantics() const;
    // Whether the service's TURN credentials are here and have not run out.
    bool HasServiceTurnCredentials() const;

    // A candidate whose connection does not exist (yet) goes round through the service; after this
    // many round trips, or this many seconds since it first came, it is dropped: its connection
    // is gone or never came.
    static constexpr int MaxCandidateRoundTrips = 300;
    static constexpr double MaxCandidateWaitSeconds = 10;

private:
    WebSocketProvider& Provider() const;
    void OnIceCandidateNotification(const IceCandidateNotification& notification);
    void OnConnectionCloseMessage(const std::string& pairId);
    void OnTurnCredentials(const TurnCredentialsMessage& message);
    std::shared_ptr<MyRTCPeerConnection> FindById(const std::string& id) const;

    static engine::Task OnOfferDescription(std::shared_ptr<ConnectionManager> self, OfferDescription offer,
                                           std::string connectionId);
    static engine::Task OnAnswerDescription(std::shared_ptr<ConnectionManager> self, AnswerDescription answer);
    static engine::Task CreateConnectionRoutine(std::shared_ptr<ConnectionManager> self, std::string target,
                                                std::string connectionId, std::string cameraName,
                                                ClientResolution resolution);
    static engine::Task CreateOffer(std::shared_ptr<ConnectionManager> self, std::string connectionId,
                                    std::string target);

    // The last credentials the service sent for its relay (none: it offers none), and when they
    // run out by this device's clock.
    std::optional<TurnCredentialsMessage> _turn;
    std::chrono::steady_clock::time_point _turnGoodUntil;
    std::optional<engine::ListenerId> _handler;
    // Made once per manager, like a signed-out device's user id; never logged.
    const std::string _clientSecret = service::NewSecretText();
    bool _disposed = false;
    // The candidates going round, by connection id and candidate: how often they came back and
    // when they first came.
    struct CandidateTrips {
        int RoundTrips = 0;
        double FirstSeen = 0;
    };
    std::map<std::string, CandidateTrips> _unpairedCandidates;
    // Connections whose candidates were dropped, so that each is logged once.
    std::set<std::string> _droppedCandidateConnections;
    // Offers of another user's clients, one burst per sender.
    engine::RateLimitedWarning _refusedOffers;
};

}  // namespace remote
