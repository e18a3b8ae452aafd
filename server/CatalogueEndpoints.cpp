// Catalogue reads and the toggles people make on videos and creators.

#include "server/CatalogueEndpoints.h"
#include "service/Json.h"

namespace server {
namespace {

// Counted in bytes of the message text, not characters: 4000 bytes hold 4000 ASCII letters but
// only 1000 characters of four bytes each in UTF-8.
constexpr size_t kMaxCommentBytes = 4000;

// The text pointers refer to string literals, so a handler can keep a copy of a row for as long as
// it lives.
struct Toggle {
    const char* Path;
    VideoRelation Relation;
    bool On;
    const char* Answer;
};

// Each row becomes one PUT route in Register, so a new toggle on an existing relation needs only a
// row here.
constexpr Toggle kVideoToggles[] = {
    {"/Workout/api/workout/videos/like", VideoRelation::Like, true, "liked"},
    {"/Workout/api/workout/videos/unlike", VideoRelation::Like, false, "unliked"},
    {"/Workout/api/workout/videos/favorite", VideoRelation::Favorite, true, "favorited"},
    {"/Workout/api/workout/videos/unfavorite", VideoRelation::Favorite, false, "unfavorited"},
    {"/Workout/api/workout/videos/add-to-my-list", VideoRelation::MyList, true, "added"},
    {"/Workout/api/workout/videos/remove-from-my-list", VideoRelation::MyList, false, "removed"},
};

}  // namespace

// Handlers run long after this returns and keep the copied pointer c, so the context must outlive
// the router. The writing handlers share one order: parse the body, require its texts, match the
// acting user, then change the catalogue with the id that check gave back rather than the one in
// the body.
void CatalogueEndpoints::Register(Router& router, EndpointContext& context) {
    EndpointContext* c = &context;

    // The home lists. "test" is the signed-out reader; any other id is one person's list and needs
    // that person's token.
    router.Add("GET", "/Workout/api/workout/users/{id}/videos", [c](ApiRequest& request) {
        const std::string& userId = request.PathParameters[0];
        // The same test decides below whether the route wants a signed-in caller; the two must
        // stay alike.
        if (userId != "test") {
            if (auto user = c->RequireActingUser(request, userId); !user.Ok()) return user.Failure().ToResponse();
        }
        const auto type = request.QueryValue("type");
        if (!type) return ApiResponse::BadRequest("type: missing; use Index or Latest");
        const auto order = service::ParseOrderType(*type);
        // Category parses as an order but is refused here, because Videos would sort it by
        // popularity without a word.
        if (!order || *order == service::OrderType::Category)
            return ApiResponse::BadRequest("type: use Index or Latest");
        const std::string origin = c->OriginOf(request);
        // The key holds the origin because the cached JSON contains full media addresses, and the
        // type because it sets the order. The user id is left out, as the list is the same for
        // each reader.
        return ApiResponse::Json(c->Cached("videos " + std::string(*type) + " " + origin, [&]() {
            return service::ToJson(Catalogue(c->Db, origin).Videos(*order));
        }));
    }, c->SignedInUnless([](const ApiRequest& request) { return request.PathParameters[0] == "test"; }));

    router.Add("GET", "/Workout/api/workout/categories", [c](ApiRequest& request) {
        // No origin in this key: a category is only an id and a name, so the text is the same for
        // all clients.
        return ApiResponse::Json(
            c->Cached("categories", [&]() { return service::ToJson(c->CatalogueFor(request).Categories()); }));
    });

    router.Add("GET", "/Workout/api/workout/categories/{id}", [c](ApiRequest& request) {
        auto videos = c->CatalogueFor(request).CategoryVideos(request.PathParameters[0]);
        if (!videos.Ok()) return videos.Failure().ToResponse();
        return ApiResponse::Json(service::ToJson(videos.Value()));
    });

    router.Add("GET", "/Workout/api/workout/videos/{id}/comments", [c](ApiRequest& request) {
        auto comments = c->CatalogueFor(request).Comments(request.PathParameters[0]);
        if (!comments.Ok()) return comments.Failure().ToResponse();
        return ApiResponse::Json(service::ToJson(comments.Value()));
    });

    router.Add("POST", "/Workout/api/workout/videos/{id}/comments", [c](ApiRequest& request) {
        auto body = ReadBody<service::CommentRequest>(request);
        if (!body.Ok()) return body.Failure().ToResponse();
        const auto& comment = body.Value();
        // RequireText has to pass before CreatorId and Message are dereferenced, since a body can
        // leave either out.
        if (auto check = RequireText(comment.CreatorId, "CreatorId"); !check.Ok()) return check.Failure().ToResponse();
        if (auto check = RequireText(comment.Message, "Message"); !check.Ok()) return check.Failure().ToResponse();
        if (comment.Message->size() > kMaxCommentBytes) return ApiResponse::BadRequest("Message: too long");
        auto user = c->RequireActingUser(request, *comment.CreatorId);
        if (!user.Ok()) return user.Failure().ToResponse();
        // Asked after the other checks, so that a malformed or refused request does not use up the
        // user's allowance. A positive answer is the wait in milliseconds; zero lets the write
        // through.
        if (const int64_t waitMs = c->Writes->Admit(user.Value(), c->NowMs()); waitMs > 0)
            return WriteRateLimiter::Refusal(waitMs);
        auto id = c->CatalogueFor(request).AddComment(request.PathParameters[0], user.Value(), *comment.Message,
                                                      c->NowMs());
        if (!id.Ok()) return id.Failure().ToResponse();
        return ApiResponse::JsonString(id.Value());
    }, c->SignedIn());

    router.Add("GET", "/Workout/api/workout/users/{id}/profile", [c](ApiRequest& request) {
        auto profile = c->CatalogueFor(request).Profile(request.PathParameters[0]);
        if (!profile.Ok()) return profile.Failure().ToResponse();
        return ApiResponse::Json(service::ToJson(profile.Value()));
    });

    // Two routes from one handler. The loop's tuples are gone when a request comes, so on and
    // answer are copied into the handler; answer points at a literal, which stays.
    for (const auto& [path, on, answer] : {std::tuple{"/Workout/api/workout/users/subscribe", true, "subscribed"},
                                           std::tuple{"/Workout/api/workout/users/unsubscribe", false, "unsubscribed"}}) {
        router.Add("PUT", path, [c, on = on, answer = answer](ApiRequest& request) {
            auto body = ReadBody<service::SubscriptionRequest>(request);
            if (!body.Ok()) return body.Failure().ToResponse();
            const auto& subscription = body.Value();
            if (auto check = RequireText(subscription.UserId, "UserId"); !check.Ok()) return check.Failure().ToResponse();
            if (auto check = RequireText(subscription.MySubscriptionId, "MySubscriptionId"); !check.Ok())
                return check.Failure().ToResponse();
            auto user = c->RequireActingUser(request, *subscription.UserId);
            if (!user.Ok()) return user.Failure().ToResponse();
            auto done = c->CatalogueFor(request).SetSubscription(user.Value(), *subscription.MySubscriptionId, on,
                                                                 c->NowMs());
            if (!done.Ok()) return done.Failure().ToResponse();
            return ApiResponse::JsonString(answer);
        }, c->SignedIn());
    }

    for (const Toggle& toggle : kVideoToggles) {
        // The row is captured by value; the handlers differ only in relation, direction and
        // answer.
        router.Add("PUT", toggle.Path, [c, toggle](ApiRequest& request) {
            auto body = ReadBody<service::VideoActionRequest>(request);
            if (!body.Ok()) return body.Failure().ToResponse();
            const auto& action = body.Value();
            if (auto check = RequireText(action.UserId, "UserId"); !check.Ok()) return check.Failure().ToResponse();
            if (auto check = RequireText(action.VideoId, "VideoId"); !check.Ok()) return check.Failure().ToResponse();
            auto user = c->RequireActingUser(request, *action.UserId);
            if (!user.Ok()) return user.Failure().ToResponse();
            auto done = c->CatalogueFor(request).SetRelation(toggle.Relation, user.Value(), *action.VideoId,
                                                             toggle.On, c->NowMs());
            if (!done.Ok()) return done.Failure().ToResponse();
            return ApiResponse::JsonString(toggle.Answer);
        }, c->SignedIn());
    }

    // A video added from a phone; the answer is the new id as plain text, not JSON.
    router.Add("POST", "/Workout/api/workout/videos", [c](ApiRequest& request) {
        auto body = ReadBody<service::NewVideoRequest>(request);
        if (!body.Ok()) return body.Failure().ToResponse();
        const auto& video = body.Value();
        if (auto check = RequireText(video.CreatorId, "CreatorId"); !check.Ok()) return check.Failure().ToResponse();
        if (auto check = RequireText(video.Url, "Url"); !check.Ok()) return check.Failure().ToResponse();
        // Both limits are inclusive: 0 and 16384 pass, -1 and 16385 are refused. AddPhoneVideo
        // binds these numbers without another check.
        if (video.Width < 0 || video.Width > 16384) return ApiResponse::BadRequest("Width: 0 to 16384");
        if (video.Height < 0 || video.Height > 16384) return ApiResponse::BadRequest("Height: 0 to 16384");
        if (video.VideoLength < 0) return ApiResponse::BadRequest("VideoLength: not negative");
        // Keeps a client from publishing through this route: AddPhoneVideo stores whatever type it
        // is given, and a Public one would appear in the home lists.
        if (video.Type != service::VideoType::Local)
            return ApiResponse::BadRequest("Type: only Local (0) videos are registered here");
        auto user = c->RequireActingUser(request, *video.CreatorId);
        if (!user.Ok()) return user.Failure().ToResponse();
        auto id = c->CatalogueFor(request).AddPhoneVideo(user.Value(), video, c->NowMs());
        if (!id.Ok()) return id.Failure().ToResponse();
        return ApiResponse::Text(id.Value());
    }, c->SignedIn());
}

}  // namespace server
