#include "server/signal/SignalRelay.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "service/AsciiText.h"
#include "remote/ClientCloseMessage.h"
#include "remote/MessageJson.h"
#include "remote/PairingLinkMessage.h"
#include "remote/SocketConnectSuccess.h"
#include "remote/TurnCredentialsMessage.h"
#include "server/Secrets.h"
#include "server/RedisAddress.h"
#include "server/signal/RedisSignalBackplane.h"
#include "server/signal/SignalBackplane.h"
#include "server/signal/SignalConnection.h"
#include "server/signal/SignalGroups.h"
#include "server/signal/SignalMessages.h"
#include "service/Uuid.h"

namespace server {

namespace {

using Clock = SignalGroups::Clock;

constexpr size_t MaxIdLength = 128;
constexpr size_t MaxConnectionCodes = 1000;
// A pairing code and one registration: far below the listener's general body limit.
constexpr int64_t MaxCodeBodyBytes = 64 * 1024;
// A client secret proves a registration for as long as its group remembers it: no shorter than
// a random UUID's text.
constexpr size_t MinClientSecret = 32;
// A pairing link's secret lives while its QR code is on screen.
constexpr size_t MinPairingSecret = 16;
constexpr size_t MaxSecret = 256;

// RFC 6455's close codes the relay uses.
constexpr uint16_t CloseGoingAway = 1001;
constexpr uint16_t ClosePolicyViolation = 1008;
constexpr uint16_t CloseTooBig = 1009;
// The instances' shared state cannot be reached: the client may try again later.
constexpr uint16_t CloseInternalError = 1011;
// Too many unregistered connections: a page may try again once others have registered. A code of
// the application range, since libsoup (and so the app's own client) takes RFC 6455's 1013 for a
// protocol error.
constexpr uint16_t CloseTryAgainLater = 4429;

bool UsableSecret(const std::string& secret, size_t minimum) {
    return secret.size() >= minimum && secret.size() <= MaxSecret;
}

// Whether a secret matches the hash kept of an earlier one, in time that does not depend on where
// they differ.
bool Matches(const std::string& keptHash, const std::string& secret) {
    return !keptHash.empty() && !secret.empty() && Secrets::ConstantTimeEquals(keptHash, Secrets::Sha256Hex(secret));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}


}  // namespace

// The relay's state, and the WebSocket service of the pairing listener's "/". Made by Configure,
// shared by its routes, PairingServer::Kept and PairingServer::WebSockets, all of which the
// listener's handler lets go on its thread; what the connections' events and the idle timer hold
// of it is a weak reference, so that none of them reaches it after that.
struct SignalRelay::State : WebSocketService, std::enable_shared_from_this<SignalRelay::State> {
    SignalOptions Settings;
    // The listener's; it outlives the relay.
    const PairingContext* Pairing = nullptr;
    std::map<const WebSocket*, std::unique_ptr<SignalConnection>> Connections;
    // Connections refused as they opened, each kept until its close is done so that the peer
    // learns why.
    std::map<const WebSocket*, std::shared_ptr<WebSocket>> Refused;
    SignalGroups Groups;
    std::map<std::string, std::string> Codes;  // pairing code -> posted JSON
    std::deque<std::string> CodeOrder;
    uint64_t Registrations = 0;
    // When each registered connection gets new relay credentials.
    std::map<const WebSocket*, Clock::time_point> TurnRenewals;
    // What the instances share, or null for a relay of this instance alone.
    std::unique_ptr<SignalBackplane> Shared;
    uint64_t Holders = 0;

    explicit State(const SignalOptions& options)
        : Settings(options),
          Groups(static_cast<size_t>(std::max(1, options.MaxGroups)), static_cast<size_t>(std::max(1, options.MaxIdsPerGroup)),
                 std::chrono::seconds(options.GroupMemorySeconds)) {}

    // On the listener's thread, when its handler goes. The connections' events find the state
    // gone from here on; the transport closes what is still open as it stops, and so does this.
    ~State() override {
        for (auto& [socket, client] : Connections)
            if (client->Socket->IsOpen()) client->Socket->Close(CloseGoingAway, "service stopping");
    }

    static void Send(SignalConnection& client, const std::string& text) {
        if (client.Closing || !client.Socket->IsOpen()) return;
        client.Socket->SendText(text);
    }

    static void CloseClient(SignalConnection& client, uint16_t code, const char* reason) {
        if (client.Closing) return;
        client.Closing = true;
        // The transport may report the close at once; `client` is not touched after this.
        std::shared_ptr<WebSocket> socket = client.Socket;
        if (socket->IsOpen()) socket->Close(code, reason);
    }

    // Logs why a registration is refused (never with a secret) and closes its connection.
    static void Refuse(SignalConnection& client, const std::string& why, const char* reason) {
        engine::Log::Warning("signal: " + why + "; connection closed");
        CloseClient(client, ClosePolicyViolation, reason);
    }

    // The shared state cannot be reached: the registration closes rather than go on half-known.
    static void SharedUnreachable(SignalConnection& client, const Refusal& why) {
        engine::Log::Warning("signal: " + why.Message + "; a registration was closed");
        CloseClient(client, CloseInternalError, "relay unavailable");
    }

    // The name of a connection's group on every instance.
    static std::string KeyOf(const SignalGroups::Group& group) { return SignalGroups::Key(group.Guest, group.UserId); }

    // Takes what Redis knows of `group` (its owner, its ids and their secrets' hashes) into the
    // local record, on which the checks are then made as for one instance.
    bool MergeShared(SignalGroups::Group& group, SignalConnection& client, const SignalBackplane::Group* known = nullptr) {
        SignalBackplane::Group loaded;
        if (!known) {
            auto remote = Shared->LoadGroup(KeyOf(group));
            if (!remote.Ok()) {
                SharedUnreachable(client, remote.Failure());
                return false;
            }
            loaded = std::move(remote.Value());
            known = &loaded;
        }
        if (!known->OwnerId.empty()) group.OwnerId = known->OwnerId;
        const auto now = Clock::now();
        for (const auto& [id, record] : known->Members) {
            if (SignalGroups::Member* member = Groups.Add(group, id, now)) {
                member->Paired = record.Paired;
                member->SecretHash = record.SecretHash;
            }
        }
        return true;
    }

    // Records a new id (or, with `replace`, any id) in Redis; false, with the connection closed,
    // when another instance got there first or the group is full.
    bool ClaimShared(SignalConnection& client, SignalGroups::Group& group, const std::string& id,
                     const SignalGroups::Member& member, bool replace) {
        auto claim = Shared->ClaimMember(KeyOf(group), id, {member.Paired, member.SecretHash}, replace,
                                         std::max(1, Settings.MaxIdsPerGroup));
        if (!claim.Ok()) {
            SharedUnreachable(client, claim.Failure());
            return false;
        }
        if (claim.Value() == SignalBackplane::Claim::Taken) {
            Refuse(client, "client id " + id + " was taken on another instance", "client id in use");
            return false;
        }
        if (claim.Value() == SignalBackplane::Claim::Full) {
            Refuse(client, "the group has no room for " + id, "group full");
            return false;
        }
        return true;
    }

    // May these two registered clients reach each other? Only within a group; a paired camera
    // talks to its link's client alone, and that client's other devices do not reach it.
    static bool MayTalk(const SignalConnection& from, const SignalConnection& to) {
        if (!from.Group || from.Group != to.Group) return false;
        if (!from.PairedWith.empty() && to.Id != from.PairedWith) return false;
        if (!to.PairedWith.empty() && from.Id != to.PairedWith) return false;
        return true;
    }

    // Everyone who hears of `client` coming and going.
    void Announce(const SignalConnection& client, const std::string& text) {
        if (!client.Group) return;
        for (auto& [id, member] : client.Group->Members) {
            SignalConnection* other = member.Live;
            if (!other || other == &client || other->Closing) continue;
            if (MayTalk(client, *other)) Send(*other, text);
        }
    }

    // The live registered connection X of a pairing link that offers the link's secret now.
    SignalConnection* PairingTarget(const SignalConnection& client) const {
        if (client.LinkSecretHash.empty()) return nullptr;
        for (const auto& [socket, other] : Connections) {
            if (other->Closing || other->Id != client.PairedWith || !other->Group || !other->PairedWith.empty()) continue;
            if (!other->PairingSecretHash.empty() &&
                Secrets::ConstantTimeEquals(other->PairingSecretHash, client.LinkSecretHash))
                return other.get();
        }
        return nullptr;
    }

    // Whether a live registered connection outside `group` holds `id`: for the log of a drop.
    bool HeldElsewhere(const std::string& id, const SignalGroups::Group* group) const {
        for (const auto& [socket, other] : Connections)
            if (!other->Closing && other->Id == id && other->Group && other->Group != group) return true;
        return false;
    }

    void Register(SignalConnection& client, std::unique_ptr<remote::ClientInfo> info) {
        const std::string id = info->SenderClientId.value_or("");
        if (id.empty() || id.size() > MaxIdLength) {
            engine::Log::Warning("signal: a registration without a usable client id was dropped");
            return;
        }
        const std::string role = info->CleintRoleType.value_or("");
        if (!client.Id.empty()) {
            if (client.Id != id) {
                engine::Log::Warning("signal: a connection may register one client id only; dropped");
                return;
            }
            // The same connection again (other cameras, another name): who it is stays as proven.
            if (client.Info && client.Info->CleintRoleType.value_or("") != role) {
                engine::Log::Warning("signal: " + id + " may not change its role on the same connection; dropped");
                return;
            }
            Accept(client, std::move(info));
            return;
        }

        const auto now = Clock::now();
        const std::string claimed = info->UserId.value_or("");
        const std::string secret = info->ClientSecret.value_or("");
        SignalGroups::Group* group = nullptr;
        SignalGroups::Member* member = nullptr;
        std::string how;
        if (!client.PairedWith.empty()) {
            // A camera opened through a pairing link joins the group of the device that shows the
            // link now, whatever user it claims.
            std::string targetId;
            if (SignalConnection* target = PairingTarget(client)) {
                group = target->Group;
                targetId = target->Id;
            } else if (Shared && !client.LinkSecretHash.empty()) {
                // The device that shows the link may be on another instance.
                auto link = Shared->FindLink(client.LinkSecretHash);
                if (!link.Ok()) return SharedUnreachable(client, link.Failure());
                if (link.Value() && link.Value()->ClientId == client.PairedWith) {
                    group = Groups.Open(link.Value()->Guest, link.Value()->UserId, now);
                    if (!group) return Refuse(client, "no room for another group", "relay full");
                    targetId = link.Value()->ClientId;
                }
            }
            if (!group)
                return Refuse(client, "a registration through a pairing link that is not shown (any more) was refused",
                              "pairing link expired");
            if (role != "Client")
                return Refuse(client, "a pairing link registers a camera (role \"Client\") only", "cameras only");
            if (Shared && !MergeShared(*group, client)) return;
            if (auto known = group->Members.find(id); known != group->Members.end()) {
                // Only the camera that registered it through a link, coming back with its secret.
                if (!known->second.Paired || !Matches(known->second.SecretHash, secret))
                    return Refuse(client, "client id " + id + " is taken in the group of " + targetId,
                                  "client id in use");
                member = &known->second;
            } else {
                member = Groups.Add(*group, id, now);
                if (!member) return Refuse(client, "the group of " + targetId + " has no room for " + id, "group full");
                member->Paired = true;
                member->SecretHash = UsableSecret(secret, MinClientSecret) ? Secrets::Sha256Hex(secret) : std::string();
                if (Shared && !ClaimShared(client, *group, id, *member, false)) return;
            }
            how = "through the pairing link of " + targetId;
        } else if (!client.TokenUser.empty() && (claimed.empty() || claimed == client.TokenUser)) {
            group = Groups.Open(false, client.TokenUser, now);
            if (group && Shared && !MergeShared(*group, client)) return;
            member = group ? Groups.Add(*group, id, now) : nullptr;
            if (!member) return Refuse(client, "no room for another group or client id", "relay full");
            // The token proves the account's devices: the id is the account's, whoever held it.
            member->Paired = false;
            member->SecretHash.clear();
            if (Shared && !ClaimShared(client, *group, id, *member, true)) return;
            how = "with an access token";
        } else if (service::IsUuid(claimed)) {
            // A device that is not signed in (or signed in anew since its manager was made) under
            // its random user id.
            if (role != "Server")
                return Refuse(client, "a registration without sign-in may open a guest group as \"Server\" only",
                              "sign-in required");
            if (!UsableSecret(secret, MinClientSecret))
                return Refuse(client, "a guest registration without a usable client secret was refused",
                              "client secret required");
            group = Groups.Find(true, claimed);
            if (Shared) {
                // Another instance may have opened it.
                auto remote = Shared->LoadGroup(SignalGroups::Key(true, claimed));
                if (!remote.Ok()) return SharedUnreachable(client, remote.Failure());
                if (!group && !remote.Value().OwnerId.empty()) {
                    group = Groups.Open(true, claimed, now);
                    if (!group) return Refuse(client, "no room for another guest group", "relay full");
                }
                if (group && !MergeShared(*group, client, &remote.Value())) return;
                if (group && remote.Value().OwnerId.empty() && !group->OwnerId.empty()) {
                    // Redis forgot the group (its memory ran out there first, or Redis started
                    // anew): the owner this instance remembers claims it again before it is used.
                    const auto owner = group->Members.find(group->OwnerId);
                    if (owner != group->Members.end()) {
                        auto claim = Shared->ClaimOwner(KeyOf(*group), group->OwnerId, owner->second.SecretHash);
                        if (!claim.Ok()) return SharedUnreachable(client, claim.Failure());
                        if (claim.Value() != SignalBackplane::Claim::Claimed && !MergeShared(*group, client)) return;
                    }
                }
            }
            if (group) {
                const auto owner = group->Members.find(group->OwnerId);
                if (id != group->OwnerId || owner == group->Members.end() || !Matches(owner->second.SecretHash, secret))
                    return Refuse(client, "a \"Server\" registration in a guest group it does not own was refused",
                                  "not this group's owner");
                member = &owner->second;
                how = "again as its guest group's owner";
            } else {
                group = Groups.Open(true, claimed, now);
                member = group ? Groups.Add(*group, id, now) : nullptr;
                if (!member) return Refuse(client, "no room for another guest group", "relay full");
                group->OwnerId = id;
                member->SecretHash = Secrets::Sha256Hex(secret);
                if (Shared) {
                    // Two instances may open the same guest group at once: only one owns it.
                    auto claim = Shared->ClaimOwner(KeyOf(*group), id, member->SecretHash);
                    if (!claim.Ok()) return SharedUnreachable(client, claim.Failure());
                    if (claim.Value() != SignalBackplane::Claim::Claimed) {
                        group->OwnerId.clear();
                        group->Members.erase(id);
                        return Refuse(client,
                                      "a \"Server\" registration in a guest group another instance opened was refused",
                                      "not this group's owner");
                    }
                }
                how = "opening a guest group";
            }
        } else if (!client.TokenUser.empty()) {
            return Refuse(client, "a registration for another user than its access token's was refused",
                          "not this token's user");
        } else {
            return Refuse(client,
                          client.TokenRefused ? "a registration with an access token that is not valid was refused"
                                              : "a registration without a valid access token or pairing link was refused",
                          "sign-in required");
        }

        if (SignalConnection* previous = Groups.Hold(*group, *member, client)) {
            // The same device reconnecting before its old connection was noticed gone.
            previous->Id.clear();
            previous->Group = nullptr;
            previous->PairingSecretHash.clear();
            CloseClient(*previous, CloseGoingAway, "replaced");
        }
        client.Id = id;
        client.Group = group;
        client.Registered = ++Registrations;
        if (Shared && !Shared->Subscribe(KeyOf(*group)))
            return SharedUnreachable(client, Unavailable("redis: the group's channel was not confirmed in time"));
        engine::Log::Info("signal: " + id + " registered as \"" + role + "\" " + how);
        Accept(client, std::move(info));
    }
    // The client's TURN relay credentials, made for its id: after each registration, and again at
    // half their life so that a device that stays connected for hours still has good ones.
    void SendTurnCredentials(SignalConnection& client) {
        remote::TurnCredentialsMessage message;
        message.ReceiverClientId = client.Id;
        TurnRenewals.erase(client.Socket.get());
        if (Pairing && Pairing->TurnCredentialsFor) {
            if (auto grant = Pairing->TurnCredentialsFor(client.Id)) {
                message.Uris = grant->Urls;
                message.Username = grant->Username;
                message.Credential = grant->Password;
                message.Ttl = grant->LifetimeSeconds;
                const int renewIn = Settings.TurnRenewSeconds > 0 ? Settings.TurnRenewSeconds : grant->LifetimeSeconds / 2;
                TurnRenewals[client.Socket.get()] = Clock::now() + std::chrono::seconds(renewIn);
            }
        }
        Send(client, remote::WriteSocketMessage(message));
    }


    // Keeps a registration as others see it and announces it.
    void Accept(SignalConnection& client, std::unique_ptr<remote::ClientInfo> info) {
        info->SenderClientId = client.Id;
        info->UserId = client.Group->UserId;
        info->ReceiverClientId.reset();
        info->ClientSecret.reset();
        client.Info = std::move(info);
        const std::string announcement = remote::WriteSocketMessage(*client.Info);
        if (Shared) {
            SignalBackplane::Presence presence;
            presence.Id = client.Id;
            presence.Holder = client.Holder;
            presence.PairedWith = client.PairedWith;
            presence.Info = announcement;
            auto held = Shared->Hold(KeyOf(*client.Group), presence);
            if (!held.Ok()) return SharedUnreachable(client, held.Failure());
            // Whoever holds the id on another instance gives it up.
            Publish(client, SignalEnvelope::Kind::Hold, "", "");
        }
        // Before the announcement: a peer may ask for a connection as soon as it hears of the
        // client, which needs its relay credentials by then.
        SendTurnCredentials(client);
        Announce(client, announcement);
        if (Shared) Publish(client, SignalEnvelope::Kind::Announce, "", announcement);
    }

    // Tells the other instances, over the group's channel, what `from` did; `from` is as this
    // instance checked it.
    void Publish(const SignalConnection& from, SignalEnvelope::Kind kind, const std::string& to, const std::string& text) {
        if (!from.Group) return;
        SignalEnvelope envelope;
        envelope.Type = kind;
        envelope.Instance = Shared->Instance();
        envelope.Guest = from.Group->Guest;
        envelope.UserId = from.Group->UserId;
        envelope.From = from.Id;
        envelope.FromPaired = from.PairedWith;
        envelope.To = to;
        envelope.Holder = from.Holder;
        envelope.Text = text;
        if (auto sent = Shared->Publish(KeyOf(*from.Group), envelope); !sent.Ok())
            engine::Log::Warning("signal: " + sent.Failure().Message + "; other instances did not hear of it");
    }

    void OfferPairingLink(SignalConnection& client, const remote::PairingLinkMessage& message) {
        if (client.Id.empty() || !client.PairedWith.empty() || !client.Info ||
            client.Info->CleintRoleType.value_or("") != "Server") {
            engine::Log::Warning("signal: a pairing link offered by a connection that is no registered \"Server\" "
                                 "was dropped");
            return;
        }
        const std::string secret = message.PairingSecret.value_or("");
        if (Shared && !client.PairingSecretHash.empty()) Shared->WithdrawLink(client.PairingSecretHash, client.Holder);
        if (secret.empty()) {
            client.PairingSecretHash.clear();
            engine::Log::Info("signal: " + client.Id + " withdrew its pairing link");
            return;
        }
        if (!UsableSecret(secret, MinPairingSecret)) {
            engine::Log::Warning("signal: a pairing link secret of unusable length was dropped");
            return;
        }
        client.PairingSecretHash = Secrets::Sha256Hex(secret);
        if (Shared) {
            auto offered = Shared->OfferLink(client.PairingSecretHash,
                                             {client.Group->Guest, client.Group->UserId, client.Id, client.Holder});
            if (!offered.Ok())
                engine::Log::Warning("signal: " + offered.Failure().Message + "; the link works on this instance only");
        }
        engine::Log::Info("signal: " + client.Id + " offers a pairing link");
    }

    void Relay(SignalConnection& from, remote::SocketMessage& message, const std::string& text) {
        if (from.Id.empty() || !from.Group) return;  // unregistered connections send nothing
        const std::string receiver = message.ReceiverClientId.value_or("");
        if (receiver == from.Id) {
            // Back to itself: whatever it names as sender, it can only fool itself.
            Send(from, text);
            return;
        }
        const std::string kind(remote::MessageClassName(message.Kind()));
        SignalConnection* to = nullptr;
        if (auto found = from.Group->Members.find(receiver); found != from.Group->Members.end()) to = found->second.Live;
        if ((!to || to->Closing) && Shared) {
            // Perhaps on another instance, which delivers it if the receiver is there and may
            // hear from this sender; a paired camera's own rule is checked here already.
            if (!from.PairedWith.empty() && receiver != from.PairedWith) {
                engine::Log::Warning("signal: " + kind + " from " + from.Id + " to " + receiver +
                                     " was dropped: a paired camera talks only to its link's client");
                return;
            }
            Publish(from, SignalEnvelope::Kind::Deliver, receiver, SignalMessages::Rewritten(from, message));
            return;
        }
        if (!to || to->Closing) {
            if (HeldElsewhere(receiver, from.Group))
                engine::Log::Warning("signal: " + kind + " from " + from.Id + " to a client of another group was dropped");
            else
                engine::Log::Info("signal: " + kind + " from " + from.Id + " to " + receiver +
                                  ", who is not connected in its group, was dropped");
            return;
        }
        if (!MayTalk(from, *to)) {
            engine::Log::Warning("signal: " + kind + " from " + from.Id + " to " + receiver +
                                 " was dropped: a paired camera talks only to its link's client");
            return;
        }
        Send(*to, SignalMessages::Rewritten(from, message));
    }


    void Received(SignalConnection& client, const std::string& text) {
        const auto now = Clock::now();
        client.LastTraffic = now;
        if (now - client.WindowStart >= std::chrono::seconds(1)) {
            client.WindowStart = now;
            client.WindowCount = 0;
        }
        if (++client.WindowCount > Settings.MaxMessagesPerSecond) {
            engine::Log::Warning("signal: too many messages; connection closed");
            CloseClient(client, ClosePolicyViolation, "too many messages");
            return;
        }
        // The transport closes on a larger message before it is delivered; this stays for a
        // transport whose limit was set higher.
        if (text.size() > static_cast<size_t>(Settings.MaxMessageBytes)) {
            CloseClient(client, CloseTooBig, "message too big");
            return;
        }
        auto parsed = remote::ParseSocketObject(text);
        if (!parsed) {
            engine::Log::Warning("signal: " + parsed.Error());
            return;
        }
        auto* message = dynamic_cast<remote::SocketMessage*>(parsed.Value().get());
        if (!message) return;
        // Relay credentials come from the service alone: one passed on from a client could point
        // its peers at someone else's relay.
        if (message->Kind() == remote::SocketObjectKind::TurnCredentialsMessage) return;
        if (message->Kind() == remote::SocketObjectKind::PairingLinkMessage) {
            // Its secret is for the relay alone, whoever it names as receiver.
            if (message->ReceiverClientId)
                engine::Log::Warning("signal: a PairingLinkMessage addressed to a client was dropped");
            else
                OfferPairingLink(client, static_cast<const remote::PairingLinkMessage&>(*message));
            return;
        }
        if (!message->ReceiverClientId) {
            if (message->Kind() == remote::SocketObjectKind::ClientInfo) {
                std::unique_ptr<remote::ClientInfo> info(static_cast<remote::ClientInfo*>(parsed.Value().release()));
                Register(client, std::move(info));
            }
            return;
        }
        Relay(client, *message, text);
    }

    // The transport reports `socket` gone: whatever the relay knew of it goes too.
    void Closed(const WebSocket* socket) {
        Refused.erase(socket);
        auto it = Connections.find(socket);
        if (it == Connections.end()) return;
        std::unique_ptr<SignalConnection> client = std::move(it->second);
        Connections.erase(it);
        TurnRenewals.erase(socket);
        if (!client->Id.empty() && client->Group && Groups.Release(*client->Group, client->Id, *client, Clock::now())) {
            remote::ClientCloseMessage gone;
            gone.SenderClientId = client->Id;
            gone.UserId = client->Group->UserId;
            const std::string text = remote::WriteSocketMessage(gone);
            if (!Shared) {
                Announce(*client, text);
                return;
            }
            if (!client->PairingSecretHash.empty()) Shared->WithdrawLink(client->PairingSecretHash, client->Holder);
            const std::string key = KeyOf(*client->Group);
            auto released = Shared->Release(key, client->Id, client->Holder);
            if (!released.Ok()) engine::Log::Warning("signal: " + released.Failure().Message);
            // Only while it was still the holder: when the device has just come back through
            // another instance (whose word of it may not have arrived yet), its old connection's
            // end is no news to anyone.
            if (!released.Ok() || released.Value()) Announce(*client, text);
            if (released.Ok() && released.Value()) Publish(*client, SignalEnvelope::Kind::Announce, "", text);
            if (client->Group->Live == 0) Shared->Unsubscribe(key);
        }
    }

    std::optional<std::string> ClientsOf(const std::string& userId) {
        if (Shared) return SharedClientsOf(userId);
        return LocalClientsOf(userId);
    }

    std::string LocalClientsOf(const std::string& userId) {
        // In the order the clients registered, so a list reads the same from one call to the next.
        std::vector<const SignalConnection*> clients;
        if (SignalGroups::Group* group = Groups.Find(false, userId))
            for (const auto& [id, member] : group->Members)
                if (member.Live && member.Live->Info && !member.Live->Closing) clients.push_back(member.Live);
        std::sort(clients.begin(), clients.end(),
                  [](const SignalConnection* a, const SignalConnection* b) { return a->Registered < b->Registered; });
        std::vector<remote::ClientInfo> list;
        for (const SignalConnection* client : clients) list.push_back(*client->Info);
        return remote::WriteClientList(list);
    }

    // --- Several instances: on the listener's thread ---

    // The account's registered clients on every instance that still beats; nullopt while Redis
    // cannot be reached.
    std::optional<std::string> SharedClientsOf(const std::string& userId) {
        std::vector<remote::ClientInfo> list;
        auto present = Shared->Present(SignalGroups::Key(false, userId));
        if (!present.Ok()) {
            engine::Log::Warning("signal: " + present.Failure().Message + "; a client list was not answered");
            return std::nullopt;
        }
        for (const auto& presence : present.Value()) {
            if (!presence.Live) continue;
            auto parsed = remote::ParseSocketObject(presence.Info);
            if (!parsed) continue;
            if (auto* info = dynamic_cast<remote::ClientInfo*>(parsed.Value().get())) list.push_back(*info);
        }
        return remote::WriteClientList(list);
    }



    // Something another instance published on the channel of a group this instance has clients in.
    void FromOtherInstance(const SignalEnvelope& envelope) {
        SignalGroups::Group* group = Groups.Find(envelope.Guest, envelope.UserId);
        if (!group || group->Live == 0) return;
        if (envelope.Type == SignalEnvelope::Kind::Hold) {
            auto held = group->Members.find(envelope.From);
            if (held == group->Members.end() || !held->second.Live || held->second.Live->Holder == envelope.Holder) return;
            // The same device came back through another instance: this connection is the old one.
            SignalConnection& previous = *held->second.Live;
            Groups.Release(*group, envelope.From, previous, Clock::now());
            if (!previous.PairingSecretHash.empty()) Shared->WithdrawLink(previous.PairingSecretHash, previous.Holder);
            previous.Id.clear();
            previous.Group = nullptr;
            previous.PairingSecretHash.clear();
            engine::Log::Info("signal: " + envelope.From + " registered on another instance; its connection here closed");
            CloseClient(previous, CloseGoingAway, "replaced");
            if (group->Live == 0) Shared->Unsubscribe(KeyOf(*group));
            return;
        }
        const auto text = SignalMessages::FromEnvelope(envelope, *group, Settings.MaxMessageBytes);
        if (!text) {
            engine::Log::Warning("signal: a message from another instance that the relay does not pass on was dropped");
            return;
        }
        if (envelope.Type == SignalEnvelope::Kind::Deliver) {
            auto to = group->Members.find(envelope.To);
            if (to == group->Members.end() || !to->second.Live || to->second.Live->Closing) return;
            if (!SignalMessages::MayHear(envelope.From, envelope.FromPaired, *to->second.Live)) {
                engine::Log::Warning("signal: a message from " + envelope.From + " to " + envelope.To +
                                     " on another instance was dropped: a paired camera talks only to its link's client");
                return;
            }
            Send(*to->second.Live, *text);
            return;
        }
        for (auto& [id, member] : group->Members)
            if (member.Live && !member.Live->Closing &&
                SignalMessages::MayHear(envelope.From, envelope.FromPaired, *member.Live))
                Send(*member.Live, *text);
    }

    // The heartbeat: this instance is alive, its groups and links stay; and the clients of an
    // instance that stopped beating leave the groups this instance has clients in.
    void Beat() {
        std::map<std::string, SignalGroups::Group*> groups;
        std::vector<std::string> links;
        for (const auto& [socket, client] : Connections) {
            if (client->Closing || client->Id.empty() || !client->Group) continue;
            groups[KeyOf(*client->Group)] = client->Group;
            if (!client->PairingSecretHash.empty()) links.push_back(client->PairingSecretHash);
        }
        std::vector<std::string> keys;
        for (const auto& [key, group] : groups) keys.push_back(key);
        Shared->Heartbeat(keys, links);
        for (const auto& [key, group] : groups) {
            auto present = Shared->Present(key);
            if (!present.Ok()) return;
            for (const auto& presence : present.Value()) {
                if (presence.Live) continue;
                // Whichever instance removes it tells everyone; the others find it gone.
                auto released = Shared->Release(key, presence.Id, presence.Holder);
                if (!released.Ok() || !released.Value()) continue;
                engine::Log::Info("signal: " + presence.Id + " was on an instance that stopped; it left its group");
                remote::ClientCloseMessage gone;
                gone.SenderClientId = presence.Id;
                gone.UserId = group->UserId;
                const std::string text = remote::WriteSocketMessage(gone);
                for (auto& [id, member] : group->Members)
                    if (member.Live && !member.Live->Closing &&
                        SignalMessages::MayHear(presence.Id, presence.PairedWith, *member.Live))
                        Send(*member.Live, text);
                SignalEnvelope envelope;
                envelope.Type = SignalEnvelope::Kind::Announce;
                envelope.Instance = Shared->Instance();
                envelope.Guest = group->Guest;
                envelope.UserId = group->UserId;
                envelope.From = presence.Id;
                envelope.FromPaired = presence.PairedWith;
                envelope.Text = text;
                (void)Shared->Publish(key, envelope);
            }
        }
    }

    // Connections from `address` that have not registered (yet).
    int UnregisteredFrom(const std::string& address) const {
        int count = 0;
        for (const auto& [socket, client] : Connections)
            count += !client->Closing && client->Id.empty() && client->Address == address ? 1 : 0;
        return count;
    }

    // --- The WebSocket service of "/", called on the pairing listener's thread ---

    WebSocketOptions Options() const override {
        WebSocketOptions options;
        options.MaxMessageBytes = Settings.MaxMessageBytes;
        options.PingSeconds = std::max(0, Settings.KeepaliveSeconds);
        return options;
    }

    std::optional<ApiResponse> Admit(const ApiRequest& request) override {
        if (CrossSite(request)) {
            engine::Log::Warning("signal: a WebSocket of another site's page was refused");
            return ApiResponse::Forbidden("WebSockets of another site's pages are refused");
        }
        return std::nullopt;
    }

    void Opened(const ApiRequest& request, std::shared_ptr<WebSocket> socket) override {
        const WebSocket* key = socket.get();
        const std::weak_ptr<State> weak = weak_from_this();
        // Called by the transport on the listener's thread, once, when the connection is gone.
        auto closed = [weak, key] {
            if (auto relay = weak.lock()) relay->Closed(key);
        };
        const std::string address = socket->RemoteAddress();
        const bool crossSite = CrossSite(request);
        if (crossSite || UnregisteredFrom(address) >= Settings.MaxUnregisteredPerAddress) {
            if (crossSite)
                engine::Log::Warning("signal: a cross-site WebSocket got past its upgrade; closed");
            else
                engine::Log::Warning("signal: too many unregistered connections from " + address + "; a new one was closed");
            // Kept until its close handshake is done, so that the peer learns why (and may come back).
            socket->Listen({.Text = nullptr, .Pong = nullptr, .Closed = closed});
            Refused[key] = socket;
            if (crossSite) socket->Close(ClosePolicyViolation, "cross-site");
            else socket->Close(CloseTryAgainLater, "too many unregistered connections");
            return;
        }
        auto client = std::make_unique<SignalConnection>();
        client->Socket = socket;  // the relay's part, let go in Closed
        client->Address = address;
        client->Opened = client->LastTraffic = Clock::now();
        if (const auto token = BearerToken(request)) {
            if (auto user = UserForToken(*token)) client->TokenUser = *user;
            else client->TokenRefused = true;
        }
        if (const auto paired = request.QueryValue("clientId"); paired && !paired->empty() && paired->size() <= MaxIdLength) {
            client->PairedWith = std::string(*paired);
            // Only its hash stays: the link's secret is compared with the hash of the one shown.
            if (const std::string secret(request.QueryValue("pairing").value_or("")); UsableSecret(secret, MinPairingSecret))
                client->LinkSecretHash = Secrets::Sha256Hex(secret);
        }
        SignalConnection& raw = *client;
        if (Shared) client->Holder = Shared->Instance() + "/" + std::to_string(++Holders);
        Connections[key] = std::move(client);
        WebSocketEvents events;
        // Called by the transport on the listener's thread for each whole text message.
        events.Text = [weak, key](std::string_view text) {
            auto relay = weak.lock();
            if (!relay) return;
            if (auto it = relay->Connections.find(key); it != relay->Connections.end())
                relay->Received(*it->second, std::string(text));
        };
        // Called by the transport on the listener's thread when a pong answers the relay's ping.
        events.Pong = [weak, key] {
            auto relay = weak.lock();
            if (!relay) return;
            if (auto it = relay->Connections.find(key); it != relay->Connections.end()) it->second->LastTraffic = Clock::now();
        };
        events.Closed = closed;
        socket->Listen(std::move(events));
        Send(raw, remote::WriteSocketMessage(remote::SocketConnectSuccess{}));
    }

    // Whether a browser page of another site opened this WebSocket: a browser always sends
    // Origin, app clients send none.
    static bool CrossSite(const ApiRequest& request) {
        return !request.Origin.empty() && (request.Host.empty() || request.Origin != "https://" + request.Host);
    }

    // --- The HTTP routes ---

    // The token of the request's "Authorization: Bearer <token>", when it brings one.
    static std::optional<std::string> BearerToken(const ApiRequest& request) {
        constexpr std::string_view scheme = "Bearer ";
        std::string_view header = request.Authorization;
        if (header.size() < scheme.size() || !service::EqualsIgnoringAsciiCase(header.substr(0, scheme.size()), scheme))
            return std::nullopt;
        header.remove_prefix(scheme.size());
        while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
        if (header.empty()) return std::nullopt;
        return std::string(header);
    }

    // The user of a valid access token.
    std::optional<std::string> UserForToken(std::string_view token) const {
        if (!Pairing || !Pairing->UserForToken) return std::nullopt;
        auto user = Pairing->UserForToken(token);
        if (user && user->empty()) return std::nullopt;
        return user;
    }

    // The user of the request's valid access token, or nullopt.
    std::optional<std::string> TokenUser(const ApiRequest& request) const {
        const auto token = BearerToken(request);
        return token ? UserForToken(*token) : std::nullopt;
    }

    static ApiResponse SignInRequired() { return ApiResponse::Unauthorized("sign-in required"); }
    static ApiResponse AnotherUsers() { return ApiResponse::Forbidden("another user's"); }
    static ApiResponse NoSuchPath(const ApiRequest& request) {
        return ApiResponse::NotFound("no such endpoint: " + request.Path);
    }

    // "/user/{id}/clients" with the head alone. The router matches literals without regard to
    // case; the relay's paths have always been exact.
    std::optional<ApiResponse> CheckClientList(const ApiRequest& request) const {
        if (!StartsWith(request.Path, "/user/") || !EndsWith(request.Path, "/clients") || request.PathParameters.size() != 1)
            return NoSuchPath(request);
        const auto user = TokenUser(request);
        if (!user) return SignInRequired();
        // The id is the path's decoded segment, as it always was.
        if (*user != request.PathParameters[0]) return AnotherUsers();
        return std::nullopt;
    }

    ApiResponse ClientList(const ApiRequest& request) {
        if (auto refusal = CheckClientList(request)) return std::move(*refusal);
        auto list = ClientsOf(request.PathParameters[0]);
        // Not this instance's part of the list passed off as the whole of it.
        if (!list) return ApiResponse::Error(503, "the client list is unavailable; try again");
        return ApiResponse::Json(std::move(*list));
    }

    // "/ConnectionCode" with the head alone: the body is read only for a signed-in user.
    std::optional<ApiResponse> CheckConnectionCode(const ApiRequest& request) const {
        if (request.Path != "/ConnectionCode") return NoSuchPath(request);
        if (!TokenUser(request)) return SignInRequired();
        return std::nullopt;
    }

    // "/ConnectionCode": a client's pairing code and registration.
    ApiResponse ConnectionCode(const ApiRequest& request) {
        if (auto refusal = CheckConnectionCode(request)) return std::move(*refusal);
        const std::string tokenUser = TokenUser(request).value_or("");
        if (static_cast<int64_t>(request.Body.size()) > MaxCodeBodyBytes) return ApiResponse::Error(413, "body too large");
        auto code = remote::ParseCameraConnectionCode(request.Body);
        if (!code || code->ConnectionCode.size() != 6 ||
            code->ConnectionCode.find_first_not_of("0123456789") != std::string::npos)
            return ApiResponse::BadRequest(code ? "ConnectionCode: six decimal digits" : code.Error());
        // A code stands for a registration: only its own user may post it.
        if (code->ClientInfo.UserId && *code->ClientInfo.UserId != tokenUser) return AnotherUsers();
        // A client secret is never kept in the clear.
        code->ClientInfo.ClientSecret.reset();
        if (!Codes.count(code->ConnectionCode)) CodeOrder.push_back(code->ConnectionCode);
        Codes[code->ConnectionCode] = remote::WritePlain(*code);
        while (CodeOrder.size() > MaxConnectionCodes) {
            Codes.erase(CodeOrder.front());
            CodeOrder.pop_front();
        }
        return ApiResponse::Json("\"\"");
    }

    // --- The timer, on the listener's thread ---

    void CheckIdle() {
        const auto idleLimit = std::chrono::seconds(Settings.IdleSeconds);
        const auto registrationLimit = std::chrono::seconds(Settings.RegistrationSeconds);
        const auto now = Clock::now();
        std::vector<SignalConnection*> renew;
        for (const auto& [socket, at] : TurnRenewals) {
            auto it = Connections.find(socket);
            if (now >= at && it != Connections.end() && !it->second->Closing && !it->second->Id.empty())
                renew.push_back(it->second.get());
        }
        for (SignalConnection* client : renew) SendTurnCredentials(*client);
        // Closing may end a connection at once; pick them first.
        std::vector<std::pair<const WebSocket*, bool>> ending;  // (connection, idle rather than late)
        for (auto& [socket, client] : Connections) {
            if (client->Closing) continue;
            if (now - client->LastTraffic > idleLimit) ending.emplace_back(socket, true);
            else if (client->Id.empty() && now - client->Opened > registrationLimit) ending.emplace_back(socket, false);
        }
        for (const auto& [socket, idle] : ending) {
            auto it = Connections.find(socket);
            if (it == Connections.end()) continue;
            if (idle) {
                engine::Log::Info("signal: an idle connection was closed");
                CloseClient(*it->second, CloseGoingAway, "idle");
            } else {
                engine::Log::Info("signal: a connection that did not register in time was closed");
                CloseClient(*it->second, ClosePolicyViolation, "not registered in time");
            }
        }
        Groups.ForgetIdle(now);
    }
};

void SignalRelay::Configure(PairingServer& server, const PairingContext& context, SignalOptions options) {
    ENGINE_ASSERT(server.WebSockets == nullptr,
                  "SignalRelay::Configure: the pairing listener has one WebSocket service; configure the relay once "
                  "and before anything that wraps it");
    auto state = std::make_shared<State>(options);
    state->Pairing = &context;
    if (!options.RedisUrl.empty()) {
        auto address = RedisAddress::Parse(options.RedisUrl);
        ENGINE_ASSERT(address.Ok(), "SignalRelay::Configure: SignalOptions::RedisUrl must be checked before the start "
                                    "(RedisAddress::Parse)");
        RedisSignalBackplane::Settings settings;
        settings.Address = address.Value();
        settings.Prefix = options.RedisPrefix;
        settings.PresenceSeconds = std::max(1, options.PresenceSeconds);
        settings.GroupMemorySeconds = std::max(1, options.GroupMemorySeconds);
        state->Shared = std::make_unique<RedisSignalBackplane>(settings);
        ListenerLoop* loop = &server.Loop;
        // Called on the backplane's thread; the envelope is dealt with on the listener's.
        auto started = state->Shared->Start([loop, weak = std::weak_ptr<State>(state)](SignalEnvelope envelope) {
            loop->Post([weak, envelope = std::move(envelope)] {
                if (auto relay = weak.lock()) relay->FromOtherInstance(envelope);
            });
        });
        if (started.Ok())
            engine::Log::Info("signal: the relay is shared with the other instances through Redis at " +
                              settings.Address.Describe());
        else
            engine::Log::Error("signal: " + started.Failure().Message +
                               "; registrations close until Redis can be reached");
        // Called by the listener's loop on its thread.
        server.Loop.Every(std::chrono::milliseconds(std::max(100, settings.PresenceSeconds * 1000 / 3)),
                          [weak = std::weak_ptr<State>(state)] {
                              if (auto relay = weak.lock()) relay->Beat();
                          });
    }
    // The routes hold the relay as long as the router lives; the listener's handler lets both go
    // on its thread. Their checks and handlers are called by the router on that thread.
    server.Routes.Add(
        "GET", "/user/{id}/clients", [state](ApiRequest& request) { return state->ClientList(request); },
        RouteOptions{.BodyLimit = -1,
                     .Check = [state](const ApiRequest& request) { return state->CheckClientList(request); },
                     .MakeSink = nullptr});
    server.Routes.Add(
        "POST", "/ConnectionCode", [state](ApiRequest& request) { return state->ConnectionCode(request); },
        RouteOptions{.BodyLimit = MaxCodeBodyBytes,
                     .Check = [state](const ApiRequest& request) { return state->CheckConnectionCode(request); },
                     .MakeSink = nullptr});
    server.WebSockets = state;
    // Called by the listener's loop on its thread; after the listener let the relay go it finds nothing.
    server.Loop.Every(std::chrono::milliseconds(std::max(10, options.IdleCheckMilliseconds)),
                      [weak = std::weak_ptr<State>(state)] {
                          if (auto relay = weak.lock()) relay->CheckIdle();
                      });
    server.Kept.push_back(state);
}

std::function<void(PairingServer&, const PairingContext&)> SignalRelay::Configurer(SignalOptions options) {
    return [options](PairingServer& server, const PairingContext& context) { Configure(server, context, options); };
}

}  // namespace server
