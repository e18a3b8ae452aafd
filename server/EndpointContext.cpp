/*
 * Works out who is calling and reads what they sent, for the handlers of one worker. RequireUser
 * turns the Authorization header into a user id; RequireActingUser and RefuseStranger build on it,
 * and the route options wrap RefuseStranger so that it can run before a handler. Bad input becomes
 * a failure value for the handler to return.
 */
#include <chrono>

#include "engine/Assert.h"
#include "server/EndpointContext.h"
#include "service/Json.h"

namespace server {
namespace {

// The scheme matches in any ASCII case and spaces around the token are dropped: "bearer  abc "
// gives "abc". Empty means no usable token. The result is a view into the header, so it must not
// outlive it.
std::string_view BearerToken(std::string_view header) {
    constexpr std::string_view scheme = "Bearer ";
    if (header.size() <= scheme.size()) return {};
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = header[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        char s = scheme[i];
        if (s >= 'A' && s <= 'Z') s = static_cast<char>(s - 'A' + 'a');
        if (c != s) return {};
    }
    std::string_view token = header.substr(scheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    return token;
}

}  // namespace

int64_t EndpointContext::NowMs() const {
    // A clock given in the options replaces the system's.
    if (Options.Clock) return Options.Clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string EndpointContext::OriginOf(const ApiRequest& request) const {
    if (request.Host.empty()) return DefaultOrigin;
    return "https://" + request.Host;
}

Outcome<std::string> EndpointContext::RequireUser(const ApiRequest& request) const {
    const std::string_view token = BearerToken(request.Authorization);
    if (token.empty()) return Refusal{401, "Authorization: a Bearer access token is required"};
    auto user = AccountsNow().UserForToken(token);
    if (!user) return Refusal{401, "Authorization: the access token is not valid"};
    return *user;
}

Outcome<std::string> EndpointContext::RequireActingUser(const ApiRequest& request, std::string_view actingId) const {
    auto user = RequireUser(request);
    // The token is checked first, so a caller without a valid one gets 401, not 403.
    if (!user.Ok()) return user;
    if (user.Value() != actingId) return Refusal{403, "the acting user is not the signed-in user"};
    return user;
}

std::optional<ApiResponse> EndpointContext::RefuseStranger(const ApiRequest& request) const {
    auto user = RequireUser(request);
    if (!user.Ok()) return user.Failure().ToResponse();
    return std::nullopt;
}

// The checks hold `this`: the context outlives the router its routes are added to, as the
// handlers' own pointers to it already require. Router::Admit calls them on the worker thread
// that owns this context (and its database connection), as it calls the handlers.
RouteOptions EndpointContext::SignedIn() const {
    RouteOptions options;
    options.Check = [this](const ApiRequest& request) { return RefuseStranger(request); };
    return options;
}

RouteOptions EndpointContext::SignedInUnless(std::function<bool(const ApiRequest&)> isPublic) const {
    // Calling an empty function would throw on a request; this stops it when the route is set up.
    ENGINE_ASSERT(static_cast<bool>(isPublic), "EndpointContext::SignedInUnless: give the test for public requests");
    RouteOptions options;
    options.Check = [this, isPublic = std::move(isPublic)](const ApiRequest& request) -> std::optional<ApiResponse> {
        // A public request passes without any token lookup, even if it carries a token.
        if (isPublic(request)) return std::nullopt;
        return RefuseStranger(request);
    };
    return options;
}

template <class T>
Outcome<T> ReadBody(const ApiRequest& request) {
    if (request.Body.empty()) return Invalid("body: a JSON object is required");
    auto parsed = service::FromJson<T>(request.Body);
    if (!parsed.Ok()) return Invalid("body: " + parsed.Error());
    return std::move(parsed).Value();
}

// The template is defined in this source file, so a body type used elsewhere needs its own line
// here to link.
template Outcome<service::SubscriptionRequest> ReadBody(const ApiRequest&);
template Outcome<service::VideoActionRequest> ReadBody(const ApiRequest&);
template Outcome<service::CommentRequest> ReadBody(const ApiRequest&);
template Outcome<service::ContentRequest> ReadBody(const ApiRequest&);
template Outcome<service::DirectMessageRequest> ReadBody(const ApiRequest&);
template Outcome<service::NewVideoRequest> ReadBody(const ApiRequest&);

// Only absent or empty text is refused; a single space passes.
Outcome<Done> RequireText(const std::optional<std::string>& value, std::string_view member) {
    if (!value || value->empty()) return Invalid(std::string(member) + ": missing");
    return Done{};
}

}  // namespace server
