/*
 * Keeps one provider per id in a function-local map, beside the shared client and the token
 * callback. Headers asks that callback afresh each time it builds the handshake headers, so a
 * changed sign-in shows in the next set.
 */
#include "remote/WebSocketStore.h"

namespace remote {

std::map<std::string, std::unique_ptr<WebSocketProvider>>& WebSocketStore::Dic() {
    static std::map<std::string, std::unique_ptr<WebSocketProvider>> dic;
    return dic;
}

WebSocketProvider& WebSocketStore::GetSocketProvider(const std::string& id) {
    auto& dic = Dic();
    auto it = dic.find(id);
    // Entries are never erased here, so a returned reference stays valid while other ids are
    // added.
    if (it == dic.end()) it = dic.emplace(id, std::make_unique<WebSocketProvider>(id)).first;
    return *it->second;
}

void WebSocketStore::SetClient(std::shared_ptr<platform::WebSocketClient> client) { _client = std::move(client); }

platform::WebSocketClient* WebSocketStore::Client() { return _client.get(); }

void WebSocketStore::SetAccessToken(std::function<std::string()> provider) { _accessToken = std::move(provider); }

std::string WebSocketStore::AccessToken() { return _accessToken ? _accessToken() : std::string(); }

platform::WebSocketHeaders WebSocketStore::Headers() {
    // Fetched once, so the empty check and the header see the same token.
    const std::string token = AccessToken();
    if (token.empty()) return {};
    return {{"Authorization", "Bearer " + token}};
}

}  // namespace remote
