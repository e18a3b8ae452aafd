#include "server/signal/SignalRelay.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "remote/ClientCloseMessage.h"
#include "remote/MessageJson.h"
#include "remote/SocketConnectSuccess.h"

namespace server {

namespace {

constexpr size_t MaxIdLength = 128;
constexpr size_t MaxConnectionCodes = 1000;
constexpr goffset MaxCodeBodyBytes = 64 * 1024;

struct Client {
    SignalRelay::State* Relay = nullptr;
    SoupWebsocketConnection* Socket = nullptr;
    std::string Id;      // empty until registered
    std::string UserId;  // the proven user: its token's, or for a paired client its partner's
    std::string PairedWith;  // the client id of the pairing link, or empty
    std::string TokenUser;   // the user of the upgrade request's valid access token, or empty
    std::unique_ptr<remote::ClientInfo> Info;
    uint64_t Registered = 0;  // registration order, for the client list
    gint64 LastTraffic = 0;
    gint64 WindowStart = 0;
    int WindowCount = 0;
    bool Closing = false;
};

}  // namespace

struct SignalRelay::State {
    SignalOptions Options;
    // The listener's; it outlives the relay.
    const PairingContext* Pairing = nullptr;
    GMainContext* Context = nullptr;
    GSource* IdleCheck = nullptr;
    std::map<SoupWebsocketConnection*, std::unique_ptr<Client>> Connections;
    std::map<std::string, Client*> ById;
    std::map<std::string, std::string> Codes;  // pairing code -> posted JSON
    std::deque<std::string> CodeOrder;
    uint64_t Registrations = 0;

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
        if (Context) g_main_context_unref(Context);
    }

    static void Send(Client& client, const std::string& text) {
        if (client.Closing) return;
        if (soup_websocket_connection_get_state(client.Socket) != SOUP_WEBSOCKET_STATE_OPEN) return;
        soup_websocket_connection_send_text(client.Socket, text.c_str());
    }

    static void CloseClient(Client& client, gushort code, const char* reason) {
        if (client.Closing) return;
        client.Closing = true;
        if (soup_websocket_connection_get_state(client.Socket) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(client.Socket, code, reason);
    }

    // May these two clients reach each other?
    static bool MayTalk(const Client& from, const Client& to) {
        if (!from.PairedWith.empty() || !to.PairedWith.empty())
            return from.PairedWith == to.Id || to.PairedWith == from.Id;
        return !from.UserId.empty() && from.UserId == to.UserId;
    }

    // Everyone who hears of `client` coming and going.
    void Announce(const Client& client, const std::string& text) {
        for (auto& [socket, other] : Connections) {
            if (other.get() == &client || other->Id.empty() || other->Closing) continue;
            if (MayTalk(client, *other)) Send(*other, text);
        }
    }

    void Register(Client& client, std::unique_ptr<remote::ClientInfo> info, const std::string& text) {
        const std::string id = info->SenderClientId.value_or("");
        if (id.empty() || id.size() > MaxIdLength) {
            engine::Log::Warning("signal: a registration without a usable client id was dropped");
            return;
        }
        if (!client.Id.empty() && client.Id != id) {
            engine::Log::Warning("signal: a connection may register one client id only; dropped");
            return;
        }
        const std::string claimed = info->UserId.value_or("");
        std::string user;
        if (!client.PairedWith.empty()) {
            // A camera opened through a pairing link belongs to the user of the device it pairs
            // with, whatever it claims; until that device is here it belongs to no one (the page
            // registers again when it comes).
            auto partner = ById.find(client.PairedWith);
            if (partner != ById.end()) user = partner->second->UserId;
        } else if (!client.TokenUser.empty()) {
            if (!claimed.empty() && claimed != client.TokenUser) {
                engine::Log::Warning("signal: a registration for another user than its access token's was refused; "
                                     "connection closed");
                CloseClient(client, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "not this token's user");
                return;
            }
            user = client.TokenUser;
        } else {
            engine::Log::Warning("signal: a registration without a valid access token or pairing link was refused; "
                                 "connection closed");
            CloseClient(client, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "sign-in required");
            return;
        }
        auto holder = ById.find(id);
        if (holder != ById.end() && holder->second != &client) {
            Client& old = *holder->second;
            if (old.UserId != user || old.PairedWith != client.PairedWith) {
                engine::Log::Warning("signal: client id " + id + " is in use by another user; connection closed");
                CloseClient(client, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "client id in use");
                return;
            }
            // The same device reconnecting before its old connection was noticed gone.
            old.Id.clear();
            CloseClient(old, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "replaced");
        }
        if (client.Id.empty()) client.Registered = ++Registrations;
        client.Id = id;
        client.UserId = user;
        client.Info = std::move(info);
        ById[id] = &client;
        Announce(client, text);
    }

    void Relay(Client& from, const remote::SocketMessage& message, const std::string& text) {
        const std::string receiver = message.ReceiverClientId.value_or("");
        if (from.Id.empty()) return;  // unregistered connections send nothing
        if (receiver == from.Id) {
            // Back to itself: whatever it names as sender, it can only fool itself.
            Send(from, text);
            return;
        }
        if (message.SenderClientId.value_or("") != from.Id) {
            engine::Log::Warning("signal: a message with another sender id than its connection's was dropped");
            return;
        }
        auto to = ById.find(receiver);
        if (to == ById.end()) return;
        if (!MayTalk(from, *to->second)) {
            engine::Log::Warning("signal: a message between clients of different users was dropped");
            return;
        }
        Send(*to->second, text);
    }

    void Received(Client& client, const std::string& text) {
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
        if (!message->ReceiverClientId) {
            if (message->Kind() == remote::SocketObjectKind::ClientInfo) {
                std::unique_ptr<remote::ClientInfo> info(static_cast<remote::ClientInfo*>(parsed.Value().release()));
                Register(client, std::move(info), text);
            }
            return;
        }
        Relay(client, *message, text);
    }

    void Closed(SoupWebsocketConnection* socket) {
        auto it = Connections.find(socket);
        if (it == Connections.end()) return;
        std::unique_ptr<Client> client = std::move(it->second);
        Connections.erase(it);
        g_signal_handlers_disconnect_by_data(socket, client.get());
        if (!client->Id.empty()) {
            auto held = ById.find(client->Id);
            if (held != ById.end() && held->second == client.get()) {
                ById.erase(held);
                remote::ClientCloseMessage gone;
                gone.SenderClientId = client->Id;
                gone.UserId = client->UserId;
                Announce(*client, remote::WriteSocketMessage(gone));
            }
        }
        g_object_unref(socket);
    }

    std::string ClientsOf(const std::string& userId) const {
        // In the order the clients registered, so a list reads the same from one call to the next.
        std::vector<const Client*> clients;
        for (const auto& [id, client] : ById)
            if (client->UserId == userId && client->Info && !client->Closing) clients.push_back(client);
        std::sort(clients.begin(), clients.end(),
                  [](const Client* a, const Client* b) { return a->Registered < b->Registered; });
        std::vector<remote::ClientInfo> list;
        for (const Client* client : clients) list.push_back(*client->Info);
        return remote::WriteClientList(list);
    }

    // --- libsoup callbacks, all on the pairing listener's thread ---

    static void OnMessage(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
        auto& client = *static_cast<Client*>(data);
        if (type != SOUP_WEBSOCKET_DATA_TEXT) {
            CloseClient(client, SOUP_WEBSOCKET_CLOSE_UNSUPPORTED_DATA, "text messages only");
            return;
        }
        gsize size = 0;
        const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        client.Relay->Received(client, std::string(p ? p : "", size));
    }

    static void OnPong(SoupWebsocketConnection*, GBytes*, gpointer data) {
        static_cast<Client*>(data)->LastTraffic = g_get_monotonic_time();
    }

    static void OnClosed(SoupWebsocketConnection* socket, gpointer data) {
        static_cast<Client*>(data)->Relay->Closed(socket);
    }

    static void OnWebSocket(SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* socket,
                            gpointer data) {
        auto& relay = *static_cast<State*>(data);
        if (CrossSite(message)) {
            // Another handler on "/" (the pairing page's) let it through; it gets nothing here.
            soup_websocket_connection_close(socket, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, "cross-site");
            return;
        }
        auto client = std::make_unique<Client>();
        client->Relay = &relay;
        client->Socket = G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(socket), SOUP_TYPE_WEBSOCKET_CONNECTION,
                                                    SoupWebsocketConnection);  // owned: unreffed on close
        client->LastTraffic = g_get_monotonic_time();
        if (auto user = relay.TokenUser(message)) client->TokenUser = *user;
        if (GUri* uri = soup_server_message_get_uri(message); const char* query = g_uri_get_query(uri)) {
            GHashTable* form = soup_form_decode(query);
            if (const char* paired = static_cast<const char*>(g_hash_table_lookup(form, "clientId"));
                paired && *paired && std::strlen(paired) <= MaxIdLength)
                client->PairedWith = paired;
            g_hash_table_unref(form);
        }
        soup_websocket_connection_set_max_incoming_payload_size(socket, static_cast<guint64>(relay.Options.MaxMessageBytes));
        if (relay.Options.KeepaliveSeconds > 0)
            soup_websocket_connection_set_keepalive_interval(socket, static_cast<guint>(relay.Options.KeepaliveSeconds));
        Client* raw = client.get();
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

    // The user of the request's "Authorization: Bearer <token>", when the token is valid.
    std::optional<std::string> TokenUser(SoupServerMessage* message) const {
        if (!Pairing || !Pairing->UserForToken) return std::nullopt;
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        const char* header = soup_message_headers_get_one(headers, "Authorization");
        constexpr std::string_view scheme = "Bearer ";
        if (!header || g_ascii_strncasecmp(header, scheme.data(), scheme.size()) != 0) return std::nullopt;
        std::string_view token = header + scheme.size();
        while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
        if (token.empty()) return std::nullopt;
        auto user = Pairing->UserForToken(token);
        if (user && user->empty()) return std::nullopt;
        return user;
    }

    // The request's token user, or nullopt after answering 401.
    std::optional<std::string> SignedIn(SoupServerMessage* message) const {
        auto user = TokenUser(message);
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
        const gint64 limit = static_cast<gint64>(relay.Options.IdleSeconds) * G_USEC_PER_SEC;
        const gint64 now = g_get_monotonic_time();
        // Closing may end a connection at once; pick them first.
        std::vector<SoupWebsocketConnection*> idle;
        for (auto& [socket, client] : relay.Connections)
            if (!client->Closing && now - client->LastTraffic > limit) idle.push_back(socket);
        for (SoupWebsocketConnection* socket : idle) {
            auto it = relay.Connections.find(socket);
            if (it == relay.Connections.end()) continue;
            engine::Log::Info("signal: an idle connection was closed");
            CloseClient(*it->second, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, "idle");
        }
        return G_SOURCE_CONTINUE;
    }
};

void SignalRelay::Configure(SoupServer* server, const PairingContext& context, SignalOptions options) {
    auto* state = new State();
    state->Options = options;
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
