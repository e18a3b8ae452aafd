#include "remote/ConnectionManager.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Wait.h"
#include "remote/CandidateExtensions.h"
#include "remote/ClientCloseMessage.h"
#include "remote/ConnectionCloseMessage.h"
#include "remote/MessageJson.h"
#include "remote/PairingLinkMessage.h"
#include "remote/RemotePlatform.h"
#include "remote/RenderManager.h"
#include "remote/SelfConnectionClosed.h"
#include "remote/TurnCredentialsMessage.h"
#include "remote/WebSocketStore.h"
#include "service/Store.h"
#include "service/Uuid.h"
#include "service/web/AppTaskRunner.h"
#include "service/web/ServiceEndpoints.h"
#include "service/web/WebRequestHelper.h"

namespace remote {

namespace {

// Waits for a library step; its result is not examined (the negotiation goes on either way).
engine::Wait Finished(std::shared_ptr<platform::RTCAsyncOperation> operation) {
    return engine::Wait::Until([operation] { return operation->IsDone(); });
}

platform::WebRtc& Library() {
    platform::WebRtc* webrtc = RemotePlatform::Current().WebRtc;
    ENGINE_ASSERT(webrtc, "no WebRTC library: install a service::AppServices with its WebRtc at start, and "
                          "make no ConnectionManager when RemotePlatform::Current().Library() fails");
    return *webrtc;
}

}  // namespace

ConnectionManager::ConnectionManager(std::string userId, std::string scoketId)
    : SocketId(std::move(scoketId)), UserId(std::move(userId)) {}

ConnectionManager::~ConnectionManager() {
    if (_handler) Provider().OnMessage.RemoveListener(*_handler);
    for (auto& record : Connections) {
        if (record->CameraCapture) record->CameraCapture->Stop();
        if (record->VideoStreamTrack) record->VideoStreamTrack->Dispose();
        if (record->Connection) record->Connection->Close();
    }
}

WebSocketProvider& ConnectionManager::Provider() const { return WebSocketStore::GetSocketProvider(SocketId); }

void ConnectionManager::WebSocketConnect() {
    WebSocketProvider& provider = Provider();
    provider.Connect("wss://" + service::Store::ServiceAddress() + "/");
    if (!_handler && !_disposed) {
        // Runs on the main thread (the provider's dispatch or a close report); only queues.
        _handler = provider.OnMessage.AddListener([this](const std::shared_ptr<SocketObject>& object) {
            Queue.push_back(object);
        });
    }
}

engine::Task ConnectionManager::InitializeWebRTC() { return Library().Update(); }

void ConnectionManager::Dispose() {
    Provider().Dispose();
    _disposed = true;
    if (_handler) Provider().OnMessage.RemoveListener(*_handler);
    _handler.reset();
    OnConnectSuccess.RemoveAllListeners();
    OnTrack.RemoveAllListeners();
    OnRequest.RemoveAllListeners();
    OnReject.RemoveAllListeners();
    OnClient.RemoveAllListeners();
    OnSelfConnectionClosed.RemoveAllListeners();
    OnClientClose.RemoveAllListeners();
    OnConnectionStateChange.RemoveAllListeners();
}

void ConnectionManager::DispatchMessage() {
    Provider().DispatchMessageQueue();
    _refusedOffers.Flush();
    if (Queue.empty()) return;
    std::shared_ptr<SocketObject> object = std::move(Queue.front());
    Queue.pop_front();
    switch (object->Kind()) {
        case SocketObjectKind::SocketConnectSuccess:
            // A new connection is unknown to the service until it registers; one that follows a
            // reconnect carries the registration made before, so the device stays reachable.
            if (ClientInfo) Provider().SendMessage(*ClientInfo);
            OnConnectSuccess.Invoke();
            break;
        case SocketObjectKind::IceCandidateNotification:
            OnIceCandidateNotification(static_cast<const IceCandidateNotification&>(*object));
            break;
        case SocketObjectKind::TurnCredentialsMessage:
            OnTurnCredentials(static_cast<const TurnCredentialsMessage&>(*object));
            break;
        case SocketObjectKind::OfferDescription: {
            const auto& offer = static_cast<const OfferDescription&>(*object);
            // The service names the sender's own user (or guest group) in UserId, and a camera that
            // came through this device's pairing link belongs to this device's; an offer of anyone
            // else gets no connection, whatever path brought it.
            if (offer.UserId.value_or("") != UserId) {
                // A client that keeps offering would write this once per offer; each sender has
                // a burst of its own so that a second one is still seen at once.
                const std::string sender = offer.SenderClientId.value_or("?");
                _refusedOffers.Warn(sender, "An offer from " + sender + ", a client of another user, was dropped");
                break;
            }
            service::AppTaskRunner::Run(OnOfferDescription(shared_from_this(), offer, service::NewUuid()));
            break;
        }
        case SocketObjectKind::AnswerDescription:
            service::AppTaskRunner::Run(
                OnAnswerDescription(shared_from_this(), static_cast<const AnswerDescription&>(*object)));
            break;
        case SocketObjectKind::RequestRejectedMessage:
            OnReject.Invoke(static_cast<const RequestRejectedMessage&>(*object));
            break;
        case SocketObjectKind::ServerRequestMessage:
            OnRequest.Invoke(static_cast<const ServerRequestMessage&>(*object));
            break;
        case SocketObjectKind::ConnectionCloseMessage:
            engine::Log::Info("ConnectionCloseMessage received!");
            OnConnectionCloseMessage(static_cast<const ConnectionCloseMessage&>(*object).ConnectionId.value_or(""));
            break;
        case SocketObjectKind::ClientInfo: OnClient.Invoke(static_cast<const remote::ClientInfo&>(*object)); break;
        case SocketObjectKind::ClientCloseMessage:
            OnClientClose.Invoke(static_cast<const ClientCloseMessage&>(*object).SenderClientId.value_or(""));
            break;
        case SocketObjectKind::SelfConnectionClosed:
            OnSelfConnectionClosed.Invoke(static_cast<const SelfConnectionClosed&>(*object).Code);
            break;
        // Meant for the service; a copy that came back here is nothing to act on.
        case SocketObjectKind::PairingLinkMessage:
        case SocketObjectKind::Untyped: break;
    }
}

void ConnectionManager::OnConnectionCloseMessage(const std::string& pairId) {
    auto it = std::find_if(Connections.begin(), Connections.end(),
                           [&](const auto& record) { return !pairId.empty() && record->PairId == pairId; });
    if (it == Connections.end()) return;
    std::shared_ptr<MyRTCPeerConnection> record = *it;
    if (record->CameraCapture) record->CameraCapture->Stop();
    if (record->VideoStreamTrack) record->VideoStreamTrack->Dispose();
    record->Connection->Close();
    Connections.erase(std::find(Connections.begin(), Connections.end(), record));
}

void ConnectionManager::OnIceCandidateNotification(const IceCandidateNotification& notification) {
    const std::string pairId = notification.ConnectionId.value_or("");
    const platform::RTCIceCandidateInit& init = notification.IceCandidateInit;
    const std::string key = pairId + '\n' + init.candidate + '\n' + init.sdpMid.value_or("") + '\n' +
                            std::to_string(init.sdpMLineIndex.value_or(-1));
    for (auto& record : Connections) {
        if (!pairId.empty() && record->PairId == pairId) {
            _unpairedCandidates.erase(key);
            record->Connection->AddIceCandidate(ToCandidate(notification.IceCandidateInit));
            return;
        }
    }
    // Not paired yet: the service hands it back to this device, and it is tried again then; but
    // only for a while, or a candidate of a connection that is gone would go round for ever.
    const engine::App* app = engine::App::TryCurrent();
    const double now = app ? app->Time().RealTime() : 0;
    auto [trip, added] = _unpairedCandidates.try_emplace(key);
    if (added) {
        trip->second.FirstSeen = now;
        // Candidates that never came back (the WebSocket closed meanwhile) are forgotten too.
        std::erase_if(_unpairedCandidates, [&](const auto& entry) {
            return now - entry.second.FirstSeen > 2 * MaxCandidateWaitSeconds;
        });
    } else {
        ++trip->second.RoundTrips;
    }
    if (trip->second.RoundTrips >= MaxCandidateRoundTrips || now - trip->second.FirstSeen >= MaxCandidateWaitSeconds) {
        if (_droppedCandidateConnections.insert(pairId).second)
            engine::Log::Warning("ICE candidates for connection " + pairId + " were dropped after " +
                                 std::to_string(trip->second.RoundTrips) + " round trips through the service: " +
                                 "no connection of that id came");
        _unpairedCandidates.erase(trip);
        return;
    }
    PublishIceCandidate(notification);
    engine::Log::Info("not pair yet!");
}

std::shared_ptr<MyRTCPeerConnection> ConnectionManager::FindById(const std::string& id) const {
    for (const auto& record : Connections)
        if (record->Id == id) return record;
    return nullptr;
}

engine::Task ConnectionManager::OnOfferDescription(std::shared_ptr<ConnectionManager> self, OfferDescription offer,
                                                   std::string connectionId) {
    const std::string peer = offer.SenderClientId.value_or("");
    auto record = std::make_shared<MyRTCPeerConnection>();
    record->Id = connectionId;
    record->Name = "receiver";
    record->PairId = offer.ConnectionId.value_or("");
    record->Connection = Library().CreatePeerConnection(self->GetSelectedSdpSemantics());
    if (!record->Connection) co_return;
    platform::RTCPeerConnection& connection = *record->Connection;
    ConnectionManager* manager = self.get();
    // The library calls these on the main thread; the record (and so the connection) is owned by
    // the manager, and a closed connection calls nothing.
    connection.OnIceCandidate = [manager, peer, connectionId](const platform::RTCIceCandidate& candidate) {
        engine::Log::Info("OnOfferDescription:OnIceCandidate");
        IceCandidateNotification notification;
        notification.SenderClientId = manager->SocketId;
        notification.ReceiverClientId = peer;
        notification.IceCandidateInit = ToInit(candidate);
        notification.ConnectionId = connectionId;
        notification.UserId = manager->UserId;
        manager->PublishIceCandidate(notification);
    };
    const Text system = offer.System;
    connection.OnTrack = [manager, peer, connectionId, system](const platform::RTCTrackEvent& event) {
        if (event.Streams.empty()) return;
        std::shared_ptr<platform::MediaStream> stream = event.Streams.front();
        stream->OnRemoveTrack = [](const std::shared_ptr<platform::MediaStreamTrack>& track) { track->Dispose(); };
        if (auto found = manager->FindById(connectionId)) found->MediaStream = stream;
        manager->OnTrack.Invoke(peer, connectionId, system, event);
    };
    connection.OnConnectionStateChange = [manager, connectionId](platform::RTCPeerConnectionState state) {
        manager->OnConnectionStateChange.Invoke(connectionId, state);
    };
    self->Connections.push_back(record);
    engine::Log::Info("receiver:" + connectionId);

    co_await Finished(connection.SetRemoteDescription(offer.Description));
    auto answer = connection.CreateAnswer();
    co_await Finished(answer);
    co_await Finished(connection.SetLocalDescription(answer->Desc));
    AnswerDescription message;
    message.SenderClientId = self->SocketId;
    message.ReceiverClientId = peer;
    message.ConnectionId = offer.ConnectionId;
    message.PeerId = connectionId;
    message.Description = answer->Desc;
    message.UserId = self->UserId;
    self->PublishAnswer(message);
}

engine::Task ConnectionManager::OnAnswerDescription(std::shared_ptr<ConnectionManager> self, AnswerDescription answer) {
    std::shared_ptr<MyRTCPeerConnection> record = self->FindById(answer.ConnectionId.value_or(""));
    if (!record) co_return;
    record->PairId = answer.PeerId.value_or("");
    engine::Log::Info("sender PeerId:" + record->PairId);
    co_await Finished(record->Connection->SetRemoteDescription(answer.Description));
}

void ConnectionManager::CloseRTCConnection(const std::string& connectionId, const std::string& senderClientId) {
    std::shared_ptr<MyRTCPeerConnection> record = connectionId.empty() ? nullptr : FindById(connectionId);
    if (!record) return;
    if (record->CameraCapture) record->CameraCapture->Stop();
    if (record->MediaStream) {
        record->MediaStream->Dispose();
        record->MediaStream = nullptr;
    }
    record->Connection->Close();
    ConnectionCloseMessage message;
    message.UserId = UserId;
    message.SenderClientId = SocketId;
    message.ReceiverClientId = senderClientId;
    message.ConnectionId = connectionId;
    Provider().SendMessage(message);
    std::erase_if(Connections, [&](const auto& r) { return r->Id == connectionId; });
}

void ConnectionManager::RequestCamera(const std::string& targetClientId, const std::string& cameraName,
                                      const ClientResolution& resolution) {
    ServerRequestMessage message;
    message.UserId = UserId;
    message.SenderClientId = SocketId;
    message.DeviceName = "Tarnhollow";
    message.ReceiverClientId = targetClientId;
    message.CameraName = cameraName;
    message.Resolution = resolution;
    Provider().SendMessage(message);
}

remote::ClientInfo ConnectionManager::RegisterClient(const std::string& clientRoleType, const std::string& deviceName) {
    remote::ClientInfo info;
    info.UserId = UserId;
    info.SenderClientId = SocketId;
    info.DeviceName = deviceName;
    info.ClientType = ClientKind;
    info.CleintRoleType = clientRoleType;
    info.ClientSecret = _clientSecret;
    if (platform::Camera* camera = RemotePlatform::Current().Camera) {
        for (const platform::CameraDevice& device : camera->Devices()) {
            Camera entry;
            entry.Name = device.Name;
            for (const auto& r : RenderManager::GetResolutions(*camera, device.Name))
                entry.Resolutions.push_back({r.Width, r.Height, r.RefreshRate});
            std::stable_sort(entry.Resolutions.begin(), entry.Resolutions.end(),
                             [](const ClientResolution& a, const ClientResolution& b) {
                                 return a.Height != b.Height ? a.Height < b.Height : a.Width < b.Width;
                             });
            info.Cameras.push_back(std::move(entry));
        }
    }
    Provider().SendMessage(info);
    ClientInfo = info;
    return info;
}

void ConnectionManager::CreateConnection(const ServerRequestMessage& serverRequestMessage,
                                         const std::string& connectionId) {
    service::AppTaskRunner::Run(CreateConnectionRoutine(shared_from_this(),
                                                        serverRequestMessage.SenderClientId.value_or(""), connectionId,
                                                        serverRequestMessage.CameraName.value_or(""),
                                                        serverRequestMessage.Resolution));
}

engine::Task ConnectionManager::CreateConnectionRoutine(std::shared_ptr<ConnectionManager> self, std::string target,
                                                        std::string connectionId, std::string cameraName,
                                                        ClientResolution resolution) {
    platform::Camera* camera = RemotePlatform::Current().Camera;
    auto connection = Library().CreatePeerConnection(self->GetSelectedSdpSemantics());
    if (!connection) co_return;
    ConnectionManager* manager = self.get();
    // Main thread (see platform/WebRtc.h); the connection is owned by the record, or dropped below.
    connection->OnIceCandidate = [manager, target, connectionId](const platform::RTCIceCandidate& candidate) {
        engine::Log::Info("CreateConnection:OnIceCandidate");
        IceCandidateNotification notification;
        notification.SenderClientId = manager->SocketId;
        notification.ReceiverClientId = target;
        notification.IceCandidateInit = ToInit(candidate);
        notification.ConnectionId = connectionId;
        notification.UserId = manager->UserId;
        manager->PublishIceCandidate(notification);
    };
    std::weak_ptr<ConnectionManager> weak = self;
    connection->OnNegotiationNeeded = [weak, connectionId, target] {
        if (auto strong = weak.lock()) service::AppTaskRunner::Run(CreateOffer(strong, connectionId, target));
    };
    int matches = 0;
    if (camera)
        for (const auto& device : camera->Devices()) matches += device.Name == cameraName ? 1 : 0;
    if (matches != 1) {
        engine::Log::Error("CreateConnection: no single camera is named " + cameraName);
        connection->Close();
        co_return;
    }
    const int rate = resolution.RefreshRate == 0 ? 30 : resolution.RefreshRate;
    platform::CameraOpenResult opened = camera->Open(cameraName, resolution.Width, resolution.Height, rate);
    if (!opened) {
        engine::Log::Error("CreateConnection: " + opened.Error());
        connection->Close();
        co_return;
    }
    std::unique_ptr<platform::CameraCapture> capture = std::move(opened).Value();
    for (;;) {
        const engine::FrameTime& time = engine::App::Current().Time();
        capture->Update(time.FrameCount(), time.RealTime());
        if (capture->DidUpdateThisFrame()) break;
        if (!capture->IsPlaying()) {
            engine::Log::Error("CreateConnection: the camera stopped before its first picture");
            connection->Close();
            co_return;
        }
        co_await engine::Wait::NextFrame();
    }
    // Camera pictures are stored top row first, so the track needs no flip to be upright.
    auto track = Library().CreateVideoTrack(*capture, false);
    if (!track) {
        capture->Stop();
        connection->Close();
        co_return;
    }
    connection->AddTrack(track);
    auto record = std::make_shared<MyRTCPeerConnection>();
    record->Id = connectionId;
    record->Name = "sender";
    record->CameraCapture = std::move(capture);
    record->VideoStreamTrack = track;
    record->Connection = std::move(connection);
    record->Connection->OnConnectionStateChange = [manager, connectionId](platform::RTCPeerConnectionState state) {
        manager->OnConnectionStateChange.Invoke(connectionId, state);
    };
    self->Connections.push_back(record);
}

engine::Task ConnectionManager::CreateOffer(std::shared_ptr<ConnectionManager> self, std::string connectionId,
                                            std::string target) {
    std::shared_ptr<MyRTCPeerConnection> record = self->FindById(connectionId);
    if (!record) co_return;
    auto offer = record->Connection->CreateOffer();
    co_await Finished(offer);
    co_await Finished(record->Connection->SetLocalDescription(offer->Desc));
    OfferDescription message;
    message.ReceiverClientId = target;
    message.SenderClientId = self->SocketId;
    message.ConnectionId = connectionId;
    message.Description = offer->Desc;
    message.UserId = self->UserId;
    self->PublishOffer(message);
}

void ConnectionManager::RejectConnection(const ServerRequestMessage& serverRequestMessage) {
    RequestRejectedMessage message;
    message.UserId = UserId;
    message.SenderClientId = SocketId;
    message.ReceiverClientId = serverRequestMessage.SenderClientId;
    Provider().SendMessage(message);
}

void ConnectionManager::ServeCameraRequests() {
    OnRequest.AddListener([this](const ServerRequestMessage& request) {
        if (request.UserId && *request.UserId == UserId) CreateConnection(request, service::NewUuid());
        else RejectConnection(request);
    });
}

std::string ConnectionManager::GenerateConnectCodeAndRegister(const remote::ClientInfo& clientInfo) {
    CameraConnectionCode code{service::Store::AppSettings().PairingCode(), clientInfo};
    // The code is for finding the registration; what proves it stays on this device.
    code.ClientInfo.ClientSecret.reset();
    service::AppTaskRunner::Run(
        service::WebRequestHelper::Post(service::Endpoints::ConnectionCode(), WritePlain(code), nullptr, nullptr));
    return code.ConnectionCode;
}

void ConnectionManager::PublishIceCandidate(const IceCandidateNotification& message) { Provider().SendMessage(message); }
void ConnectionManager::PublishOffer(const OfferDescription& message) { Provider().SendMessage(message); }
void ConnectionManager::PublishAnswer(const AnswerDescription& message) { Provider().SendMessage(message); }

void ConnectionManager::OfferPairingLink(const std::string& pairingSecret) {
    PairingLinkMessage message;
    message.UserId = UserId;
    message.SenderClientId = SocketId;
    if (!pairingSecret.empty()) message.PairingSecret = pairingSecret;
    Provider().SendMessage(message);
}

void ConnectionManager::OnTurnCredentials(const TurnCredentialsMessage& message) {
    if (message.Uris.empty() || message.Ttl <= 0) {
        _turn.reset();
        return;
    }
    _turn = message;
    _turnGoodUntil = std::chrono::steady_clock::now() + std::chrono::seconds(message.Ttl);
}

bool ConnectionManager::HasServiceTurnCredentials() const {
    return _turn && std::chrono::steady_clock::now() < _turnGoodUntil;
}

platform::RTCConfiguration ConnectionManager::GetSelectedSdpSemantics() const {
    const service::Settings& settings = service::Store::AppSettings();
    platform::RTCConfiguration configuration;
    if (!settings.StunHost().empty())
        configuration.iceServers.push_back({{"stun:" + settings.StunHost() + ":19302"}, "", "", platform::RTCIceCredentialType::Password});
    if (HasServiceTurnCredentials()) {
        // The service's relay, with credentials made for this client, takes the fixed relay's place.
        configuration.iceServers.push_back({_turn->Uris, _turn->Username.value_or(""), _turn->Credential.value_or(""),
                                            platform::RTCIceCredentialType::Password});
    } else if (!settings.TurnHost().empty()) {
        const std::string host = settings.TurnHost();
        for (const std::string& url : {"turn:" + host + ":80", "turn:" + host + ":443", "turn:" + host + ":443?transport=tcp"})
            configuration.iceServers.push_back(
                {{url}, settings.TurnUser(), settings.TurnCredential(), platform::RTCIceCredentialType::Password});
    }
    configuration.extraLocalAddresses = RemotePlatform::Current().ExtraLocalAddresses;
    return configuration;
}

}  // namespace remote
