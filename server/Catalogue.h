#pragma once
// The catalogue in the database: categories, videos, comments and the relations people have with
// them (likes, favourites, my list, subscriptions). Every count in an answer (Liked, Favorited,
// Comments, fans) is counted from the stored relations when the answer is made, so it is true
// however many people change them at once. Media addresses are stored as paths under
// "/video-game/files/" and turned into full addresses with the origin the client used.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Database.h"
#include "server/Outcome.h"
#include "service/Category.h"
#include "service/Comment.h"
#include "service/RequestBodies.h"
#include "service/User.h"
#include "service/UserDetail.h"
#include "service/Video.h"

namespace server {

enum class VideoRelation { Like, Favorite, MyList };

class Catalogue {
public:
    // The prefix of the media paths that get the client's origin in front.
    static constexpr std::string_view MediaPrefix = "/video-game/files/";
    // The service's own account, which answers feedback when the seed names no other.
    static constexpr std::string_view SystemUserId = "stepback";

    Catalogue(Database& db, std::string origin) : _db(db), _origin(std::move(origin)) {}

    // "https://host:port" in front of stored media paths; other texts stay as they are.
    std::optional<std::string> Address(std::optional<std::string> stored) const;

    // Public videos, hottest first (OrderType Index) or newest first (Latest).
    std::vector<service::Video> Videos(service::OrderType order, int limit = 100);
    std::vector<service::Category> Categories();
    Outcome<std::vector<service::Video>> CategoryVideos(std::string_view categoryId);
    Outcome<std::vector<service::Comment>> Comments(std::string_view videoId);
    // Adds the comment and tells the video's creator in a Comment thread. Answers the comment id.
    Outcome<std::string> AddComment(std::string_view videoId, std::string_view userId,
                                    std::string_view message, int64_t nowMs);
    // Idempotent: setting a relation that exists (or clearing one that does not) changes nothing.
    Outcome<Done> SetRelation(VideoRelation relation, std::string_view userId, std::string_view videoId,
                              bool on, int64_t nowMs);
    Outcome<Done> SetSubscription(std::string_view userId, std::string_view creatorId, bool on, int64_t nowMs);
    Outcome<service::UserDetail> Profile(std::string_view creatorId);
    // Registers a video added from a phone (Type Local) and puts it on the user's list.
    Outcome<std::string> AddPhoneVideo(std::string_view userId, const service::NewVideoRequest& request,
                                       int64_t nowMs);
    // Fills the four lists of a signed-in user's record.
    void FillUserLists(std::string_view userId, service::User& user);

    bool VideoVisibleTo(std::string_view videoId, std::string_view userId);
    bool UserExists(std::string_view userId);

private:
    service::Video ReadVideo(const Statement& row) const;
    std::vector<service::Video> ReadVideos(Statement& query) const;

    Database& _db;
    std::string _origin;
};

}  // namespace server
