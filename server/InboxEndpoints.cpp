// Message threads: the inbox, a thread's replies, answering, writing to a creator, feedback.

#include "server/InboxEndpoints.h"
#include "server/Inbox.h"
#include "engine/Log.h"
#include "service/Json.h"

namespace server {
namespace {

// Counted in bytes, not characters: 4000 letters of two bytes each just fill it.
constexpr size_t kMaxContentBytes = 8000;

// The presence check comes first because the size check dereferences the optional text. Content of
// exactly 8000 bytes passes and 8001 is refused.
Outcome<Done> CheckContent(const service::Text& content) {
    if (auto check = RequireText(content, "Content"); !check.Ok()) return check;
    if (content->size() > kMaxContentBytes) return Invalid("Content: too long");
    return Done{};
}

}  // namespace

// The handlers keep a bare pointer to `context`, so it must outlive the router's use of them. Each
// request makes its own Inbox over the shared database. The POST handlers keep one order: body,
// field checks, acting user, write limit, then the write, and the first step that fails becomes
// the response.
void InboxEndpoints::Register(Router& router, EndpointContext& context) {
    EndpointContext* c = &context;

    router.Add("GET", "/Workout/api/workout/users/{id}/messages", [c](ApiRequest& request) {
        auto user = c->RequireActingUser(request, request.PathParameters[0]);
        if (!user.Ok()) return user.Failure().ToResponse();
        const Catalogue addresses = c->CatalogueFor(request);
        Inbox inbox(c->Db);
        // The listing still shows this time's notices as unread; from now on they count as seen.
        const std::string threads = service::ToJson(inbox.Threads(user.Value(), addresses));
        // The listing is already built as text, so a failed mark is only logged and the person
        // still gets the threads.
        if (!inbox.MarkNoticesSeen(user.Value(), c->NowMs()))
            engine::Log::Warning("cannot store that the notices of " + user.Value() + " were seen");
        return ApiResponse::Json(threads);
    }, c->SignedIn());

    router.Add("GET", "/Workout/api/workout/users/{id}/has-new-message", [c](ApiRequest& request) {
        auto user = c->RequireActingUser(request, request.PathParameters[0]);
        if (!user.Ok()) return user.Failure().ToResponse();
        // The body is a bare JSON literal, not an object.
        return ApiResponse::Json(Inbox(c->Db).HasUnread(user.Value()) ? "true" : "false");
    }, c->SignedIn());

    // The path names a thread here, not a person, so the handler asks only who is signed in and
    // leaves the check that this person belongs to the thread to Replies. Although a GET, it
    // changes state: it marks the thread read.
    router.Add("GET", "/Workout/api/workout/messages/{id}", [c](ApiRequest& request) {
        auto user = c->RequireUser(request);
        if (!user.Ok()) return user.Failure().ToResponse();
        auto replies = Inbox(c->Db).Replies(request.PathParameters[0], user.Value(), c->NowMs());
        if (!replies.Ok()) return replies.Failure().ToResponse();
        return ApiResponse::Json(service::ToJson(replies.Value()));
    }, c->SignedIn());

    router.Add("POST", "/Workout/api/workout/messages/{id}/reply", [c](ApiRequest& request) {
        auto body = ReadBody<service::ContentRequest>(request);
        if (!body.Ok()) return body.Failure().ToResponse();
        // CreatorId must be known to be there before it is dereferenced for RequireActingUser
        // below.
        if (auto check = RequireText(body.Value().CreatorId, "CreatorId"); !check.Ok()) return check.Failure().ToResponse();
        if (auto check = CheckContent(body.Value().Content); !check.Ok()) return check.Failure().ToResponse();
        auto user = c->RequireActingUser(request, *body.Value().CreatorId);
        if (!user.Ok()) return user.Failure().ToResponse();
        // Admit answers the milliseconds still to wait, and zero lets the write go on: 1500 would
        // be turned into a refusal carrying 1500. It comes after the checks so that a malformed or
        // unauthorised request never reaches the limiter. The three POST handlers go through the
        // same limiter, keyed by the user.
        if (const int64_t waitMs = c->Writes->Admit(user.Value(), c->NowMs()); waitMs > 0)
            return WriteRateLimiter::Refusal(waitMs);
        // The writer is the id that RequireActingUser answered, not the one the body claims.
        auto id = Inbox(c->Db).Reply(request.PathParameters[0], user.Value(), *body.Value().Content, c->NowMs());
        if (!id.Ok()) return id.Failure().ToResponse();
        return ApiResponse::JsonString(id.Value());
    }, c->SignedIn());

    router.Add("POST", "/Workout/api/workout/users/messages", [c](ApiRequest& request) {
        auto body = ReadBody<service::DirectMessageRequest>(request);
        if (!body.Ok()) return body.Failure().ToResponse();
        // A reference into `body`, which lives until the handler returns.
        const auto& message = body.Value();
        if (auto check = RequireText(message.CreatorId, "CreatorId"); !check.Ok()) return check.Failure().ToResponse();
        if (auto check = RequireText(message.ReceiverId, "ReceiverId"); !check.Ok()) return check.Failure().ToResponse();
        if (auto check = CheckContent(message.Content); !check.Ok()) return check.Failure().ToResponse();
        auto user = c->RequireActingUser(request, *message.CreatorId);
        if (!user.Ok()) return user.Failure().ToResponse();
        if (const int64_t waitMs = c->Writes->Admit(user.Value(), c->NowMs()); waitMs > 0)
            return WriteRateLimiter::Refusal(waitMs);
        // This handler has only required ReceiverId to hold text; a failure reported by Direct
        // goes to the client as it is.
        auto id = Inbox(c->Db).Direct(user.Value(), *message.ReceiverId, *message.Content, c->NowMs());
        if (!id.Ok()) return id.Failure().ToResponse();
        return ApiResponse::JsonString(id.Value());
    }, c->SignedIn());

    // Feedback opens a Feedback thread to the service's own account, which answers it at once; the
    // answer text is also the body of the reply.
    router.Add("POST", "/Workout/api/workout/users/feedback", [c](ApiRequest& request) {
        auto body = ReadBody<service::ContentRequest>(request);
        if (!body.Ok()) return body.Failure().ToResponse();
        if (auto check = RequireText(body.Value().CreatorId, "CreatorId"); !check.Ok()) return check.Failure().ToResponse();
        if (auto check = CheckContent(body.Value().Content); !check.Ok()) return check.Failure().ToResponse();
        auto user = c->RequireActingUser(request, *body.Value().CreatorId);
        if (!user.Ok()) return user.Failure().ToResponse();
        if (const int64_t waitMs = c->Writes->Admit(user.Value(), c->NowMs()); waitMs > 0)
            return WriteRateLimiter::Refusal(waitMs);
        // Both the receiving account and the thanks come from the settings, so the client chooses
        // neither.
        auto id = Inbox(c->Db).Feedback(user.Value(), *body.Value().Content, c->Settings.SystemUserId,
                                        c->Settings.FeedbackReply, c->NowMs());
        if (!id.Ok()) return id.Failure().ToResponse();
        // The thread id is dropped here, unlike in the other two POST handlers: `id` served only
        // to tell whether the thread was stored.
        return ApiResponse::JsonString(c->Settings.FeedbackReply);
    }, c->SignedIn());
}

}  // namespace server
