#pragma once
// What the handlers of one API worker share: the worker's database connection, the options, the
// clock, the directories, the seed's settings, the answer cache, and the checks every handler
// makes (the Bearer token, the acting user, the JSON body).
//
// Who may do what: every request that changes something and every read of one person's data
// carries "Authorization: Bearer <AccessToken>" (the token from the sign-in answer). Without a
// valid token the answer is 401; when the acting id in the body or path is not the token's user,
// 403. Public reads (the "test" home list, categories, comments, creator pages, media, the CA
// file) need no token.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "server/Accounts.h"
#include "server/ApiRequest.h"
#include "server/ApiResponse.h"
#include "server/Catalogue.h"
#include "server/DataSetup.h"
#include "server/Database.h"
#include "server/Outcome.h"
#include "server/Router.h"
#include "server/ServiceOptions.h"
#include "server/SignInThrottle.h"
#include "server/WriteRateLimiter.h"

namespace server {

class LinkParser;

struct EndpointContext {
    Database& Db;
    const ServiceOptions& Options;
    // The data directory's media folder (served under /video-game/files/) and upload folder.
    std::string MediaDirectory;
    std::string UploadDirectory;
    std::string CaCertificateFile;
    // "https://localhost:<api port>", for requests without a usable Host header.
    std::string DefaultOrigin;
    // The service's account and its feedback answer, as the seed set them.
    ServiceSettings Settings;
    // The share-link parser stand-in; null when the service was built without its sample media.
    std::shared_ptr<const LinkParser> Links;
    // The back-off after wrong pass phrases, shared by every worker of the service.
    SignInThrottle* SignIns = nullptr;
    // The cap on comments and messages per account, shared by every worker of the service.
    WriteRateLimiter* Writes = nullptr;

    // Answers that are the same for every reader (the home lists, categories), kept until anything
    // is committed to the database. Only this worker's thread uses it.
    struct CachedAnswer {
        std::pair<uint64_t, uint64_t> Stamp;
        std::string Json;
    };
    std::unordered_map<std::string, CachedAnswer> AnswerCache;
    // The cached answer for `key`, made by `make` when missing or stale.
    template <class Make>
    const std::string& Cached(const std::string& key, Make make) {
        const auto stamp = Db.ChangeStamp();
        auto it = AnswerCache.find(key);
        if (it != AnswerCache.end() && it->second.Stamp == stamp) return it->second.Json;
        // The keys vary only with the Host header; keep the map small whatever clients send.
        if (AnswerCache.size() >= 64) AnswerCache.clear();
        auto& entry = AnswerCache[key];
        entry.Stamp = stamp;
        entry.Json = make();
        return entry.Json;
    }

    int64_t NowMs() const;
    // The origin the client reached the service by, for the media addresses in answers.
    std::string OriginOf(const ApiRequest& request) const;
    Catalogue CatalogueFor(const ApiRequest& request) const { return Catalogue(Db, OriginOf(request)); }
    Accounts AccountsNow() const { return Accounts(Db, Options.SignInCodeSeconds); }

    // The user of the request's Bearer token, or the 401 answer.
    Outcome<std::string> RequireUser(const ApiRequest& request) const;
    // As RequireUser, and 403 unless the token's user is `actingId`.
    Outcome<std::string> RequireActingUser(const ApiRequest& request, std::string_view actingId) const;

    // The options of a route that wants a signed-in user: its check answers RequireUser's 401
    // from the head alone, so that no byte of a stranger's body is read. The handler still makes
    // its acting-user check (403), which needs the body or the path.
    RouteOptions SignedIn() const;
    // As SignedIn, for a route that some requests may call without a token: `isPublic` sees the
    // head with the path parameters filled in.
    RouteOptions SignedInUnless(std::function<bool(const ApiRequest&)> isPublic) const;
    // The check SignedIn puts into its options, for routes that check more than the token.
    std::optional<ApiResponse> RefuseStranger(const ApiRequest& request) const;
};

// Reads a JSON body into T, or the 400 answer naming what is wrong.
template <class T>
Outcome<T> ReadBody(const ApiRequest& request);

// 400 naming `member` when the text is missing or empty.
Outcome<Done> RequireText(const std::optional<std::string>& value, std::string_view member);

}  // namespace server
