#include "server/signal/SignalRelay.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "remote/ClientCloseMessage.h"
#include "remote/MessageJson.h"
#include "remote/PairingLinkMessage.h"
#include "remote/SocketConnectSuccess.h"
#include "remote/TurnCredentialsMessage.h"
#include "server/Secrets.h"
#include "server/signal/SignalConnection.h"
#include "server/signal/SignalGroups.h"
#include "service/Uuid.h"

namespace server {

namespace {

constexpr size_t MaxIdLength = 128;
constexpr size_t MaxConnectionCodes = 1000;
constexpr goffset MaxCodeBodyBytes = 64 * 1024;
// A client secret proves a registration for as long as its group remembers it: no shorter than
// a random UUID's text.
constexpr size_t MinClientSecret = 32;
// A pairing link's secret lives while its QR code is on screen.
constexpr size_t MinPairingSecret = 16;
constexpr size_t MaxSecret = 256;
// Too many unregistered connections: a page may try again once others have registered. A code of
// the application range, since libsoup (and so the app's own client) takes RFC 6455's 1013 for a
// protocol error.
constexpr gushort CloseTryAgainLater = 4429;

bool UsableSecret(const std::string& secret, size_t minimum) {
    return secret.size() >= minimum && secret.size() <= MaxSecret;
}

// Whether a secret matches the hash kept of an earlier one, in time that does not depend on where
// they differ.
bool Matches(const std::string& keptHash, const std::string& secret) {
    return !keptHash.empty() && !secret.empty() && Secrets::ConstantTimeEquals(keptHash, Secrets::Sha256Hex(secret));
}

}  // namespace

struct SignalRelay::State {
    SignalOptions Options;
    // The listener's; it outlives the relay.
    const PairingContext* Pairing = nullptr;
    GMainContext* Context = nullptr;
    GSource* IdleCheck = nullptr;
    std::map<SoupWebsocketConnection*, std::unique_ptr<SignalConnection>> Connections;
    // Connections refused as they opened, each with one reference until its close is done.
    std::set<SoupWebsocketConnection*> Refused;
    SignalGroups Groups;
    std::map<std::string, std::string> Codes;  // pairing code -> posted JSON
    std::deque<std::string> CodeOrder;
    uint64_t Registrations = 0;
    // When each registered connection gets new relay credentials (monotonic time).
    std::map<SoupWebsocketConnection*, gint64> TurnRenewals;

    explicit State(const SignalOptions& options)
        : Options(options),
          Groups(static_cast<size_t>(std::max(1, options.MaxGroups)), static_cast<size_t>(std::max(1, options.MaxIdsPerGroup)),
                 static_cast<gint64>(options.GroupMemorySeconds) * G_USEC_PER_SEC) {}

    ~State() {
        if (IdleCheck) {
            g_source_destroy(IdleCheck);
            g_source_unref(IdleCheck);
        }
        for (auto& [socket, client] : Connections) {
            g_signal_handlers_disconnect_by_data(socket, client.get());
            if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
            g_object_unref(socket);
        }
        for (SoupWebsocketConnection* socket : Refused) {
            g_signal_handlers_disconnect_by_data(socket, this);
            g_object_unref(socket);
        }
        if (Context) g_main_context_unref(Context);
    }

    static void Send(SignalConnection& client, const std::string& text) {
        if (client.Closing) return;
        if (soup_websocket_connection_get_state(client.Socket) != SOUP_WEBSOCKET_STATE_OPEN) return;
        soup_websocket_connection_send_text(client.Socket, text.c_str());
    }

    static void CloseClient(SignalConnection& client, gushort code, const char* reason) {
        if (client.Closing) return;
        client.Closing = true;
        if (soup_websocket_connection_get_state(client.Socket) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(client.Socket, code, reason);
    }

    // Logs why a registration is refused (never with a secret) and closes its connection.
    static void Refuse(SignalConnection& client, const std::string& why, const char* reason) {
        engine::Log::Warning("signal: " + why + "; connection closed");
        CloseClient(client, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, reason);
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
            Admit(client, std::move(info));
            return;
        }

        const gint64 now = g_get_monotonic_time();
        const std::string claimed = info->UserId.value_or("");
        const std::string secret = info->ClientSecret.value_or("");
        SignalGroups::Group* group = nullptr;
        SignalGroups::Member* member = nullptr;
        std::string how;
        if (!client.PairedWith.empty()) {
            // A camera opened through a pairing link joins the group of the device that shows the
            // link now, whatever user it claims.
            SignalConnection* target = PairingTarget(client);
            if (!target)
                return Refuse(client, "a registration through a pairing link that is not shown (any more) was refused",
                              "pairing link expired");
            if (role != "Client")
                return Refuse(client, "a pairing link registers a camera (role \"Client\") only", "cameras only");
            group = target->Group;
            if (auto known = group->Members.find(id); known != group->Members.end()) {
                // Only the camera that registered it through a link, coming back with its secret.
                if (!known->second.Paired || !Matches(known->second.SecretHash, secret))
                    return Refuse(client, "client id " + id + " is taken in the group of " + target->Id,
                                  "client id in use");
                member = &known->second;
            } else {
                member = Groups.Add(*group, id, now);
                if (!member) return Refuse(client, "the group of " + target->Id + " has no room for " + id, "group full");
                member->Paired = true;
                member->SecretHash = UsableSecret(secret, MinClientSecret) ? Secrets::Sha256Hex(secret) : std::string();
            }
            how = "through the pairing link of " + target->Id;
        } else if (!client.TokenUser.empty() && (claimed.empty() || claimed == client.TokenUser)) {
            group = Groups.Open(false, client.TokenUser, now);
            member = group ? Groups.Add(*group, id, now) : nullptr;
            if (!member) return Refuse(client, "no room for another group or client id", "relay full");
            // The token proves the account's devices: the id is the account's, whoever held it.
            member->Paired = false;
            member->SecretHash.clear();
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
            CloseClient(*previous, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "replaced");
        }
        client.Id = id;
        client.Group = group;
        client.Registered = ++Registrations;
        engine::Log::Info("signal: " + id + " registered as \"" + role + "\" " + how);
        Admit(client, std::move(info));
    }

    // The client's TURN relay credentials, made for its id: after each registration, and again at
    // half their life so that a device that stays connected for hours still has good ones.
    void SendTurnCredentials(SignalConnection& client) {
        remote::TurnCredentialsMessage message;
        message.ReceiverClientId = client.Id;
        TurnRenewals.erase(client.Socket);
        if (Pairing && Pairing->TurnCredentialsFor) {
            if (auto grant = Pairing->TurnCredentialsFor(client.Id)) {
                message.Uris = grant->Urls;
                message.Username = grant->Username;
                message.Credential = grant->Password;
                message.Ttl = grant->LifetimeSeconds;
                const gint64 renewIn = Options.TurnRenewSeconds > 0 ? Options.TurnRenewSeconds : grant->LifetimeSeconds / 2;
                TurnRenewals[client.Socket] = g_get_monotonic_time() + renewIn * G_USEC_PER_SEC;
            }
        }
        Send(client, remote::WriteSocketMessage(message));
    }

    // Keeps a registration as others see it and announces it.
    void Admit(SignalConnection& client, std::unique_ptr<remote::ClientInfo> info) {
        info->SenderClientId = client.Id;
        info->UserId = client.Group->UserId;
        info->ReceiverClientId.reset();
        info->ClientSecret.reset();
        client.Info = std::move(info);
        // Before the announcement: a peer may ask for a connection as soon as it hears of the
        // client, which needs its relay credentials by then.
        SendTurnCredentials(client);
        Announce(client, remote::WriteSocketMessage(*client.Info));
    }

    void OfferPairingLink(SignalConnection& client, const remote::PairingLinkMessage& message) {
        if (client.Id.empty() || !client.PairedWith.empty() || !client.Info ||
            client.Info->CleintRoleType.value_or("") != "Server") {
            engine::Log::Warning("signal: a pairing link offered by a connection that is no registered \"Server\" "
                                 "was dropped");
            return;
        }
        const std::string secret = message.PairingSecret.value_or("");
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
        // Who sent it is the relay's to say.
        message.SenderClientId = from.Id;
        message.UserId = from.Group->UserId;
        message.DeviceName = from.Info ? from.Info->DeviceName : std::nullopt;
        if (message.Kind() == remote::SocketObjectKind::ClientInfo)
            static_cast<remote::ClientInfo&>(message).ClientSecret.reset();
        Send(*to, remote::WriteSocketMessage(message));
    }

    void Received(SignalConnection& client, const std::string& text) {
        const gint64 now = g_get_monotonic_time();
        client.LastTraffic = now;
        if (now - client.WindowStart >= G_USEC_PER_SEC) {
            client.WindowStart = now;
            client.WindowCount = 0;
        }
        if (++client.WindowCount > Options.MaxMessagesPerSecond) {
            engine::Log::Warning("signal: too many messages; connection closed");
            CloseClient(client, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "too many messages");
            return;
        }
        if (text.size() > static_cast<size_t>(Options.MaxMessageBytes)) {
            CloseClient(client, SOUP_WEBSOCKET_CLOSE_TOO_BIG, "message too big");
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

    void Closed(SoupWebsocketConnection* socket) {
        auto it = Connections.find(socket);
        if (it == Connections.end()) return;
        std::unique_ptr<SignalConnection> client = std::move(it->second);
        Connections.erase(it);
        TurnRenewals.erase(socket);
        g_signal_handlers_disconnect_by_data(socket, client.get());
        if (!client->Id.empty() && client->Group &&
            Groups.Release(*client->Group, client->Id, *client, g_get_monotonic_time())) {
            remote::ClientCloseMessage gone;
            gone.SenderClientId = client->Id;
            gone.UserId = client->Group->UserId;
            Announce(*client, remote::WriteSocketMessage(gone));
        }
        g_object_unref(socket);
    }

    std::string ClientsOf(const std::string& userId) {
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

    // Connections from `address` that have not registered (yet).
    int UnregisteredFrom(const std::string& address) const {
        int count = 0;
        for (const auto& [socket, client] : Connections)
            count += !client->Closing && client->Id.empty() && client->Address == address ? 1 : 0;
        return count;
    }

    // --- libsoup callbacks, all on the pairing listener's thread ---

    static void OnMessage(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
        auto& client = *static_cast<SignalConnection*>(data);
        if (type != SOUP_WEBSOCKET_DATA_TEXT) {
            CloseClient(client, SOUP_WEBSOCKET_CLOSE_UNSUPPORTED_DATA, "text messages only");
            return;
        }
        gsize size = 0;
        const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        client.Relay->Received(client, std::string(p ? p : "", size));
    }

    static void OnPong(SoupWebsocketConnection*, GBytes*, gpointer data) {
        static_cast<SignalConnection*>(data)->LastTraffic = g_get_monotonic_time();
    }

    static void OnClosed(SoupWebsocketConnection* socket, gpointer data) {
        static_cast<SignalConnection*>(data)->Relay->Closed(socket);
    }

    static void OnRefusedClosed(SoupWebsocketConnection* socket, gpointer data) {
        auto& relay = *static_cast<State*>(data);
        if (relay.Refused.erase(socket) == 0) return;
        g_signal_handlers_disconnect_by_data(socket, &relay);
        g_object_unref(socket);
    }

    static void OnWebSocket(SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* socket,
                            gpointer data) {
        auto& relay = *static_cast<State*>(data);
        if (CrossSite(message)) {
            // Another handler on "/" (the pairing page's) let it through; it gets nothing here.
            soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "cross-site");
            return;
        }
        const char* host = soup_server_message_get_remote_host(message);
        const std::string address = host ? host : "";
        if (relay.UnregisteredFrom(address) >= relay.Options.MaxUnregisteredPerAddress) {
            engine::Log::Warning("signal: too many unregistered connections from " + address +
                                 "; a new one was closed");
            // Kept until its close handshake is done, so that the peer learns why (and may come back).
            relay.Refused.insert(G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(socket), SOUP_TYPE_WEBSOCKET_CONNECTION,
                                                            SoupWebsocketConnection));
            g_signal_connect(socket, "closed", G_CALLBACK(OnRefusedClosed), &relay);
            soup_websocket_connection_close(socket, CloseTryAgainLater, "too many unregistered connections");
            return;
        }
        auto client = std::make_unique<SignalConnection>();
        client->Relay = &relay;
        client->Socket = G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(socket), SOUP_TYPE_WEBSOCKET_CONNECTION,
                                                    SoupWebsocketConnection);  // owned: unreffed on close
        client->Address = address;
        client->Opened = client->LastTraffic = g_get_monotonic_time();
        if (const auto token = BearerToken(message)) {
            if (auto user = relay.UserForToken(*token)) client->TokenUser = *user;
            else client->TokenRefused = true;
        }
        if (GUri* uri = soup_server_message_get_uri(message); const char* query = g_uri_get_query(uri)) {
            GHashTable* form = soup_form_decode(query);
            const auto value = [form](const char* key) {
                const char* v = static_cast<const char*>(g_hash_table_lookup(form, key));
                return std::string(v ? v : "");
            };
            if (std::string paired = value("clientId"); !paired.empty() && paired.size() <= MaxIdLength) {
                client->PairedWith = paired;
                // Only its hash stays: the link's secret is compared with the hash of the one shown.
                if (std::string secret = value("pairing"); UsableSecret(secret, MinPairingSecret))
                    client->LinkSecretHash = Secrets::Sha256Hex(secret);
            }
            g_hash_table_unref(form);
        }
        soup_websocket_connection_set_max_incoming_payload_size(socket, static_cast<guint64>(relay.Options.MaxMessageBytes));
        if (relay.Options.KeepaliveSeconds > 0)
            soup_websocket_connection_set_keepalive_interval(socket, static_cast<guint>(relay.Options.KeepaliveSeconds));
        SignalConnection* raw = client.get();
        g_signal_connect(socket, "message", G_CALLBACK(OnMessage), raw);
        g_signal_connect(socket, "pong", G_CALLBACK(OnPong), raw);
        g_signal_connect(socket, "closed", G_CALLBACK(OnClosed), raw);
        relay.Connections[socket] = std::move(client);
        Send(*raw, remote::WriteSocketMessage(remote::SocketConnectSuccess{}));
    }

    // Whether a browser page of another site opened this WebSocket: a browser always sends
    // Origin, app clients send none.
    static bool CrossSite(SoupServerMessage* message) {
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        const char* origin = soup_message_headers_get_one(headers, "Origin");
        const char* host = soup_message_headers_get_one(headers, "Host");
        return origin && (!host || std::string(origin) != "https://" + std::string(host));
    }

    // "/" until the pairing page's handler takes the path: the upgrade is left to the WebSocket
    // handler (refused early for cross-site pages); anything else is not here.
    static void OnRoot(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        const char* upgrade = soup_message_headers_get_one(headers, "Upgrade");
        if (!upgrade || g_ascii_strcasecmp(upgrade, "websocket") != 0 || std::strcmp(path, "/") != 0)
            soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        else if (CrossSite(message))
            soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
    }

    // The token of the request's "Authorization: Bearer <token>", when it brings one.
    static std::optional<std::string> BearerToken(SoupServerMessage* message) {
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        const char* header = soup_message_headers_get_one(headers, "Authorization");
        constexpr std::string_view scheme = "Bearer ";
        if (!header || g_ascii_strncasecmp(header, scheme.data(), scheme.size()) != 0) return std::nullopt;
        std::string_view token = header + scheme.size();
        while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
        if (token.empty()) return std::nullopt;
        return std::string(token);
    }

    // The user of a valid access token.
    std::optional<std::string> UserForToken(std::string_view token) const {
        if (!Pairing || !Pairing->UserForToken) return std::nullopt;
        auto user = Pairing->UserForToken(token);
        if (user && user->empty()) return std::nullopt;
        return user;
    }

    // The request's token user, or nullopt after answering 401.
    std::optional<std::string> SignedIn(SoupServerMessage* message) const {
        const auto token = BearerToken(message);
        auto user = token ? UserForToken(*token) : std::nullopt;
        if (!user) {
            soup_message_headers_append(soup_server_message_get_response_headers(message), "WWW-Authenticate", "Bearer");
            Answer(message, SOUP_STATUS_UNAUTHORIZED, "application/json", R"({"error":"sign-in required","status":401})");
        }
        return user;
    }

    // Whether `tokenUser` may act for `user`; answers 403 when not.
    static bool SameUser(SoupServerMessage* message, const std::string& tokenUser, const std::string& user) {
        if (tokenUser == user) return true;
        Answer(message, SOUP_STATUS_FORBIDDEN, "application/json", R"({"error":"another user's","status":403})");
        return false;
    }

    static void Answer(SoupServerMessage* message, guint status, const std::string& type, const std::string& body) {
        soup_server_message_set_status(message, status, nullptr);
        soup_server_message_set_response(message, type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
    }

    // "/user/{id}/clients".
    static void OnUser(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto& relay = *static_cast<State*>(data);
        if (std::strcmp(soup_server_message_get_method(message), "GET") != 0) {
            soup_message_headers_append(soup_server_message_get_response_headers(message), "Allow", "GET");
            soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
            return;
        }
        const std::string p = path;
        constexpr std::string_view prefix = "/user/", suffix = "/clients";
        if (p.size() <= prefix.size() + suffix.size() || p.compare(p.size() - suffix.size(), suffix.size(), suffix) != 0) {
            soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
            return;
        }
        std::string user = p.substr(prefix.size(), p.size() - prefix.size() - suffix.size());
        if (user.find('/') != std::string::npos) {
            soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
            return;
        }
        char* decoded = g_uri_unescape_string(user.c_str(), nullptr);
        if (!decoded) {
            soup_server_message_set_status(message, SOUP_STATUS_BAD_REQUEST, nullptr);
            return;
        }
        user = decoded;
        g_free(decoded);
        const auto tokenUser = relay.SignedIn(message);
        if (!tokenUser || !SameUser(message, *tokenUser, user)) return;
        Answer(message, SOUP_STATUS_OK, "application/json", relay.ClientsOf(user));
    }

    // "/ConnectionCode": a client's pairing code and registration.
    static void OnConnectionCode(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                                 gpointer data) {
        auto& relay = *static_cast<State*>(data);
        if (std::strcmp(path, "/ConnectionCode") != 0) {
            soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
            return;
        }
        if (std::strcmp(soup_server_message_get_method(message), "POST") != 0) {
            soup_message_headers_append(soup_server_message_get_response_headers(message), "Allow", "POST");
            soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
            return;
        }
        const auto tokenUser = relay.SignedIn(message);
        if (!tokenUser) return;
        SoupMessageBody* body = soup_server_message_get_request_body(message);
        if (body->length > MaxCodeBodyBytes) {
            Answer(message, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, "application/json",
                   R"({"error":"body too large","status":413})");
            return;
        }
        GBytes* bytes = soup_message_body_flatten(body);
        gsize size = 0;
        const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        auto code = remote::ParseCameraConnectionCode(std::string_view(p ? p : "", size));
        g_bytes_unref(bytes);
        if (!code || code->ConnectionCode.size() != 6 ||
            code->ConnectionCode.find_first_not_of("0123456789") != std::string::npos) {
            const std::string error = code ? "ConnectionCode: six decimal digits" : code.Error();
            Answer(message, SOUP_STATUS_BAD_REQUEST, "application/json",
                   "{\"error\":" + std::string("\"") + EscapeJson(error) + "\",\"status\":400}");
            return;
        }
        // A code stands for a registration: only its own user may post it.
        if (code->ClientInfo.UserId && !SameUser(message, *tokenUser, *code->ClientInfo.UserId)) return;
        // A client secret is never kept in the clear.
        code->ClientInfo.ClientSecret.reset();
        if (!relay.Codes.count(code->ConnectionCode)) relay.CodeOrder.push_back(code->ConnectionCode);
        relay.Codes[code->ConnectionCode] = remote::WritePlain(*code);
        while (relay.CodeOrder.size() > MaxConnectionCodes) {
            relay.Codes.erase(relay.CodeOrder.front());
            relay.CodeOrder.pop_front();
        }
        Answer(message, SOUP_STATUS_OK, "application/json", "\"\"");
    }

    static std::string EscapeJson(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            if (static_cast<unsigned char>(c) < 0x20) continue;
            out += c;
        }
        return out;
    }

    static gboolean OnIdleCheck(gpointer data) {
        auto& relay = *static_cast<State*>(data);
        const gint64 idleLimit = static_cast<gint64>(relay.Options.IdleSeconds) * G_USEC_PER_SEC;
        const gint64 registrationLimit = static_cast<gint64>(relay.Options.RegistrationSeconds) * G_USEC_PER_SEC;
        const gint64 now = g_get_monotonic_time();
        std::vector<SignalConnection*> renew;
        for (const auto& [socket, at] : relay.TurnRenewals) {
            auto it = relay.Connections.find(socket);
            if (now >= at && it != relay.Connections.end() && !it->second->Closing && !it->second->Id.empty())
                renew.push_back(it->second.get());
        }
        for (SignalConnection* client : renew) relay.SendTurnCredentials(*client);
        // Closing may end a connection at once; pick them first.
        std::vector<std::pair<SoupWebsocketConnection*, bool>> ending;  // (connection, idle rather than late)
        for (auto& [socket, client] : relay.Connections) {
            if (client->Closing) continue;
            if (now - client->LastTraffic > idleLimit) ending.emplace_back(socket, true);
            else if (client->Id.empty() && now - client->Opened > registrationLimit) ending.emplace_back(socket, false);
        }
        for (const auto& [socket, idle] : ending) {
            auto it = relay.Connections.find(socket);
            if (it == relay.Connections.end()) continue;
            if (idle) {
                engine::Log::Info("signal: an idle connection was closed");
                CloseClient(*it->second, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "idle");
            } else {
                engine::Log::Info("signal: a connection that did not register in time was closed");
                CloseClient(*it->second, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "not registered in time");
            }
        }
        relay.Groups.ForgetIdle(now);
        return G_SOURCE_CONTINUE;
    }
};

void SignalRelay::Configure(SoupServer* server, const PairingContext& context, SignalOptions options) {
    auto* state = new State(options);
    state->Pairing = &context;
    state->Context = g_main_context_ref_thread_default();
    soup_server_add_handler(server, "/", State::OnRoot, state, nullptr);
    soup_server_add_websocket_handler(server, "/", nullptr, nullptr, State::OnWebSocket, state, nullptr);
    soup_server_add_handler(server, "/user", State::OnUser, state, nullptr);
    soup_server_add_handler(server, "/ConnectionCode", State::OnConnectionCode, state, nullptr);
    state->IdleCheck = g_timeout_source_new(static_cast<guint>(options.IdleCheckMilliseconds));
    g_source_set_callback(state->IdleCheck, State::OnIdleCheck, state, nullptr);
    g_source_attach(state->IdleCheck, state->Context);
    // The relay goes with the server (the listener's teardown lets go of it on its thread).
    g_object_set_data_full(G_OBJECT(server), "stepback-signal-relay", state,
                           [](gpointer data) { delete static_cast<State*>(data); });
}

std::function<void(SoupServer*, const PairingContext&)> SignalRelay::Configurer(SignalOptions options) {
    return [options](SoupServer* server, const PairingContext& context) { Configure(server, context, options); };
}

}  // namespace server
