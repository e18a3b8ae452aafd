/*
 * Answers catalogue questions and stores people's changes through SQL on one shared Database. The
 * video readers build on one SELECT text whose column order ReadVideo depends on, and ReadVideos
 * turns a bound query into a list. Stored media paths pass through Address on the way out, so one
 * row gives different links for different origins. AddComment, SetRelation and SetSubscription
 * check their target before they write. AddComment and AddPhoneVideo write inside a Transaction
 * and must reach Commit for their rows to stay.
 */
#include "server/Catalogue.h"

#include "server/Inbox.h"
#include "server/Secrets.h"

namespace server {
namespace {

// Columns 0-19 of every video answer, ReadVideo's order. The counts are counted from the relation
// tables through their video indexes.
#define STEPBACK_VIDEO_SELECT                                                                         \
    "SELECT v.id, v.title, v.short_description, v.description, v.url, v.image_url, v.width, "       \
    "v.height, c.name, v.category_id, v.length_seconds, v.difficulty, v.type, v.tags, u.id, u.name, " \
    "u.image, (SELECT COUNT(*) FROM likes WHERE video_id = v.id) AS liked, "                         \
    "(SELECT COUNT(*) FROM favorites WHERE video_id = v.id) AS favorited, "                          \
    "(SELECT COUNT(*) FROM comments WHERE video_id = v.id) AS commented "                            \
    "FROM videos v JOIN users u ON u.id = v.creator_id LEFT JOIN categories c ON c.id = v.category_id "

// The three counts again, for ordering: not every database lets ORDER BY name the answer's columns
// inside an expression.
#define STEPBACK_VIDEO_POPULARITY                                                                      \
    "(SELECT COUNT(*) FROM likes WHERE video_id = v.id) + (SELECT COUNT(*) FROM favorites WHERE "     \
    "video_id = v.id) + (SELECT COUNT(*) FROM comments WHERE video_id = v.id)"

constexpr int32_t kPublic = static_cast<int32_t>(service::VideoType::Public);

// Tags are kept as one text, separated by the ASCII unit separator, which no tag contains.
std::optional<std::vector<std::string>> SplitTags(const Statement& row, int column) {
    // No stored tags and an empty tag text are different answers: null gives nullopt, an empty
    // text gives an empty list.
    if (row.ColumnIsNull(column)) return std::nullopt;
    std::vector<std::string> tags;
    std::string_view text = row.ColumnText(column);
    // With "a\x1fb" the first pass finds the separator at 1, adds "a" and drops two bytes; the
    // second finds none, adds the rest, "b", and stops. A separator at the very end adds no empty
    // tag, because the text is then empty and the loop ends.
    while (!text.empty()) {
        const size_t cut = text.find('\x1f');
        tags.emplace_back(text.substr(0, cut));
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    return tags;
}

// Gives the table's name for the error text in SetRelation; the SQL there spells the tables out
// itself. The return after the switch covers a value outside the enum, which a cast could produce.
const char* RelationTable(VideoRelation relation) {
    switch (relation) {
        case VideoRelation::Like: return "likes";
        case VideoRelation::Favorite: return "favorites";
        case VideoRelation::MyList: return "my_list";
    }
    return "likes";
}

}  // namespace

std::optional<std::string> Catalogue::Address(std::optional<std::string> stored) const {
    if (stored && stored->starts_with(MediaPrefix)) return _origin + *stored;
    return stored;
}

// Reads by column number, so a column added to or moved in STEPBACK_VIDEO_SELECT must be matched
// here. Queries may append joins and conditions after that text, but not columns.
service::Video Catalogue::ReadVideo(const Statement& row) const {
    service::Video video;
    video.Id = row.ColumnOptionalText(0);
    video.Title = row.ColumnOptionalText(1);
    video.ShortDescription = row.ColumnOptionalText(2);
    video.Description = row.ColumnOptionalText(3);
    video.Url = Address(row.ColumnOptionalText(4));
    video.ImageUrl = Address(row.ColumnOptionalText(5));
    video.Width = static_cast<int32_t>(row.ColumnInt(6));
    video.Height = static_cast<int32_t>(row.ColumnInt(7));
    video.CategoryName = row.ColumnOptionalText(8);
    video.CategoryId = row.ColumnOptionalText(9);
    video.VideoLengthInSecond = static_cast<int32_t>(row.ColumnInt(10));
    video.Difficulty = static_cast<service::Difficulty>(row.ColumnInt(11));
    video.Type = static_cast<service::VideoType>(row.ColumnInt(12));
    video.Tags = SplitTags(row, 13);
    video.Creator = service::UserBasicInfo{row.ColumnOptionalText(14), row.ColumnOptionalText(15),
                                           Address(row.ColumnOptionalText(16))};
    video.Liked = static_cast<int32_t>(row.ColumnInt(17));
    video.Favorited = static_cast<int32_t>(row.ColumnInt(18));
    video.Comments = static_cast<int32_t>(row.ColumnInt(19));
    return video;
}

// Steps the query to its end, so the caller binds every parameter first. No match gives an empty
// list.
std::vector<service::Video> Catalogue::ReadVideos(Statement& query) const {
    std::vector<service::Video> videos;
    while (query.Step()) videos.push_back(ReadVideo(query));
    return videos;
}

// Any order but Latest is sorted by popularity, so a caller that wants to refuse Category must do
// so itself, as the route does.
std::vector<service::Video> Catalogue::Videos(service::OrderType order, int limit) {
    if (order == service::OrderType::Latest) {
        auto query = _db.Query(STEPBACK_VIDEO_SELECT
                               "WHERE v.type = ?1 ORDER BY v.created_ms DESC, v.rowid DESC LIMIT ?2");
        query->Bind(1, kPublic).Bind(2, limit);
        return ReadVideos(*query);
    }
    // Popularity is the plain sum: 3 likes, 1 favourite and 2 comments make 6, level with 6 likes.
    // Of two equal videos the newer comes first, and rowid settles equal times. The macros are
    // joined to the text as adjacent string literals, so each needs its own spaces at the seams.
    auto query = _db.Query(STEPBACK_VIDEO_SELECT
                           "WHERE v.type = ?1 ORDER BY " STEPBACK_VIDEO_POPULARITY " DESC, "
                           "v.created_ms DESC, v.rowid DESC LIMIT ?2");
    query->Bind(1, kPublic).Bind(2, limit);
    return ReadVideos(*query);
}

std::vector<service::Category> Catalogue::Categories() {
    auto query = _db.Query("SELECT id, name FROM categories ORDER BY position, rowid");
    std::vector<service::Category> categories;
    while (query->Step()) categories.push_back({query->ColumnOptionalText(0), query->ColumnOptionalText(1)});
    return categories;
}

// Looks the category up first, because an unknown id and a category with no public videos would
// otherwise both give an empty list. The block ends the first query's lease before the second is
// taken.
Outcome<std::vector<service::Video>> Catalogue::CategoryVideos(std::string_view categoryId) {
    {
        auto exists = _db.Query("SELECT 1 FROM categories WHERE id = ?1");
        exists->Bind(1, categoryId);
        if (!exists->Step()) return NotFound("unknown category");
    }
    auto query = _db.Query(STEPBACK_VIDEO_SELECT
                           "WHERE v.category_id = ?1 AND v.type = ?2 ORDER BY v.created_ms DESC, v.rowid DESC");
    query->Bind(1, categoryId).Bind(2, kPublic);
    return ReadVideos(*query);
}

// True for a public video or one the user made. A hidden video and an unknown id both give false,
// so callers answer both alike and do not reveal that the hidden one exists.
bool Catalogue::VideoVisibleTo(std::string_view videoId, std::string_view userId) {
    auto query = _db.Query("SELECT 1 FROM videos WHERE id = ?1 AND (type = ?2 OR creator_id = ?3)");
    query->Bind(1, videoId).Bind(2, kPublic).Bind(3, userId);
    return query->Step();
}

bool Catalogue::UserExists(std::string_view userId) {
    auto query = _db.Query("SELECT 1 FROM users WHERE id = ?1");
    query->Bind(1, userId);
    return query->Step();
}

Outcome<std::vector<service::Comment>> Catalogue::Comments(std::string_view videoId) {
    if (!VideoVisibleTo(videoId, "")) return NotFound("unknown video");
    // Each comment carries its author's present name and picture, because they are joined from
    // users when read and not copied into the comment.
    auto query = _db.Query(
        "SELECT m.id, u.id, u.name, u.image, m.created_ms, m.message FROM comments m "
        "JOIN users u ON u.id = m.creator_id WHERE m.video_id = ?1 ORDER BY m.created_ms DESC, m.rowid DESC");
    query->Bind(1, videoId);
    std::vector<service::Comment> comments;
    while (query->Step()) {
        service::Comment comment;
        comment.Id = query->ColumnOptionalText(0);
        comment.Creator = service::UserBasicInfo{query->ColumnOptionalText(1), query->ColumnOptionalText(2),
                                                 Address(query->ColumnOptionalText(3))};
        comment.Created = service::DateTime::FromUnixMilliseconds(query->ColumnInt(4), service::DateTimeKind::Utc);
        comment.Message = query->ColumnOptionalText(5);
        comments.push_back(std::move(comment));
    }
    return comments;
}

// The comment and the notice to the video's creator belong to one transaction, so both are stored
// or neither is. The visibility check is made inside it as well, next to the insert that depends
// on it.
Outcome<std::string> Catalogue::AddComment(std::string_view videoId, std::string_view userId,
                                           std::string_view message, int64_t nowMs) {
    Transaction transaction(_db);
    if (!transaction.Started()) return Unavailable("the database is busy; try again");
    std::string creatorId;
    {
        // The same rule as VideoVisibleTo, written out again because the creator's id is needed as
        // well; a change to one belongs in both.
        auto video = _db.Query("SELECT creator_id FROM videos WHERE id = ?1 AND (type = ?2 OR creator_id = ?3)");
        video->Bind(1, videoId).Bind(2, kPublic).Bind(3, userId);
        if (!video->Step()) return NotFound("unknown video");
        // Copied, because it is used after the block has ended the query that the text came from.
        creatorId = std::string(video->ColumnText(0));
    }
    const std::string id = Secrets::NewId();
    auto insert = _db.Query(
        "INSERT INTO comments (id, video_id, creator_id, message, created_ms) VALUES (?1, ?2, ?3, ?4, ?5)");
    insert->Bind(1, id).Bind(2, videoId).Bind(3, userId).Bind(4, message).Bind(5, nowMs);
    if (!insert->Run()) return Unavailable("cannot store the comment: " + insert->Error());
    // People get no message about comments on their own videos. The inbox works on the same
    // Database object, so its rows join the open transaction.
    if (creatorId != userId) {
        Inbox inbox(_db);
        if (!inbox.Create(service::MessageType::Comment, message, message, userId, creatorId, nowMs).Ok())
            return Unavailable("cannot tell the video's creator");
    }
    if (!transaction.Commit().Ok()) return Unavailable("cannot store the comment");
    return id;
}

Outcome<Done> Catalogue::SetRelation(VideoRelation relation, std::string_view userId, std::string_view videoId,
                                     bool on, int64_t nowMs) {
    if (!VideoVisibleTo(videoId, userId)) return NotFound("unknown video");
    // The table name comes from the fixed list above, never from the request.
    const std::string table = RelationTable(relation);
    // The DELETE texts test ?3 only so that the three binds below fit both directions; the time is
    // never null, so the test is always true. INSERT OR IGNORE leaves an existing row with its
    // first time, provided the table allows one row per user and video.
    auto query = on ? _db.Query(relation == VideoRelation::Like
                                    ? "INSERT OR IGNORE INTO likes (user_id, video_id, created_ms) VALUES (?1, ?2, ?3)"
                                : relation == VideoRelation::Favorite
                                    ? "INSERT OR IGNORE INTO favorites (user_id, video_id, created_ms) VALUES (?1, ?2, ?3)"
                                    : "INSERT OR IGNORE INTO my_list (user_id, video_id, created_ms) VALUES (?1, ?2, ?3)")
                    : _db.Query(relation == VideoRelation::Like
                                    ? "DELETE FROM likes WHERE user_id = ?1 AND video_id = ?2 AND ?3 IS NOT NULL"
                                : relation == VideoRelation::Favorite
                                    ? "DELETE FROM favorites WHERE user_id = ?1 AND video_id = ?2 AND ?3 IS NOT NULL"
                                    : "DELETE FROM my_list WHERE user_id = ?1 AND video_id = ?2 AND ?3 IS NOT NULL");
    query->Bind(1, userId).Bind(2, videoId).Bind(3, nowMs);
    if (!query->Run()) return Unavailable("cannot store the change to " + table + ": " + query->Error());
    return Done{};
}

Outcome<Done> Catalogue::SetSubscription(std::string_view userId, std::string_view creatorId, bool on,
                                         int64_t nowMs) {
    if (!UserExists(creatorId)) return NotFound("unknown creator");
    // The text names the request field, since the endpoint passes this refusal on as it is.
    if (creatorId == userId) return Invalid("MySubscriptionId: one cannot subscribe to oneself");
    auto query = on ? _db.Query("INSERT OR IGNORE INTO subscriptions (user_id, creator_id, created_ms) "
                                "VALUES (?1, ?2, ?3)")
                    : _db.Query("DELETE FROM subscriptions WHERE user_id = ?1 AND creator_id = ?2 AND ?3 IS NOT NULL");
    query->Bind(1, userId).Bind(2, creatorId).Bind(3, nowMs);
    if (!query->Run()) return Unavailable("cannot store the subscription: " + query->Error());
    return Done{};
}

// Builds the page as anyone sees it: only public videos are listed, even when the creator is the
// one asking.
Outcome<service::UserDetail> Catalogue::Profile(std::string_view creatorId) {
    service::UserDetail detail;
    {
        auto user = _db.Query("SELECT id, name, image FROM users WHERE id = ?1");
        user->Bind(1, creatorId);
        if (!user->Step()) return NotFound("unknown creator");
        detail.Id = user->ColumnOptionalText(0);
        detail.Name = user->ColumnOptionalText(1);
        detail.Image = Address(user->ColumnOptionalText(2));
    }
    {
        auto videos = _db.Query(STEPBACK_VIDEO_SELECT
                                "WHERE v.creator_id = ?1 AND v.type = ?2 ORDER BY v.created_ms DESC, v.rowid DESC");
        videos->Bind(1, creatorId).Bind(2, kPublic);
        detail.Videos = ReadVideos(*videos);
    }
    // Fans and subscriptions are rows of one table read from its two ends: here the page's owner
    // is creator_id, below user_id. Both lists hold bare ids, oldest first, unlike FillUserLists,
    // which gives names and pictures.
    std::vector<std::string> fans;
    {
        auto query = _db.Query("SELECT user_id FROM subscriptions WHERE creator_id = ?1 ORDER BY created_ms, rowid");
        query->Bind(1, creatorId);
        while (query->Step()) fans.emplace_back(query->ColumnText(0));
    }
    detail.Fans = std::move(fans);
    std::vector<std::string> subscriptions;
    {
        auto query = _db.Query("SELECT creator_id FROM subscriptions WHERE user_id = ?1 ORDER BY created_ms, rowid");
        query->Bind(1, creatorId);
        while (query->Step()) subscriptions.emplace_back(query->ColumnText(0));
    }
    detail.MySubscriptions = std::move(subscriptions);
    return detail;
}

// Checks nothing in the request itself: the route has already verified sizes, type and creator.
// The insert names no title, category or tags, so those columns are left to the table's defaults.
Outcome<std::string> Catalogue::AddPhoneVideo(std::string_view userId, const service::NewVideoRequest& request,
                                              int64_t nowMs) {
    Transaction transaction(_db);
    if (!transaction.Started()) return Unavailable("the database is busy; try again");
    const std::string id = Secrets::NewId();
    auto insert = _db.Query(
        "INSERT INTO videos (id, creator_id, url, image_url, width, height, length_seconds, type, created_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    insert->Bind(1, id).Bind(2, userId).Bind(3, request.Url).Bind(4, request.ImageUrl).Bind(5, request.Width)
        .Bind(6, request.Height).Bind(7, request.VideoLength).Bind(8, static_cast<int64_t>(request.Type))
        .Bind(9, nowMs);
    if (!insert->Run()) return Unavailable("cannot store the video: " + insert->Error());
    // A plain INSERT is enough, as the id was made a moment ago and cannot be on the list yet. A
    // failure here returns before Commit, so no video is stored that its owner's list lacks.
    auto list = _db.Query("INSERT INTO my_list (user_id, video_id, created_ms) VALUES (?1, ?2, ?3)");
    list->Bind(1, userId).Bind(2, id).Bind(3, nowMs);
    if (!list->Run()) return Unavailable("cannot store the video: " + list->Error());
    if (!transaction.Commit().Ok()) return Unavailable("cannot store the video");
    return id;
}

void Catalogue::FillUserLists(std::string_view userId, service::User& user) {
    // Takes the lease by value, so each query is given up once its list is read and before the
    // next one is prepared.
    auto list = [&](StatementLease query) {
        query->Bind(1, userId);
        return ReadVideos(*query);
    };
    user.MyWorkoutList = list(_db.Query(STEPBACK_VIDEO_SELECT "JOIN my_list r ON r.video_id = v.id "
                                                              "WHERE r.user_id = ?1 ORDER BY r.created_ms, r.rowid"));
    user.Liked = list(_db.Query(STEPBACK_VIDEO_SELECT "JOIN likes r ON r.video_id = v.id "
                                                      "WHERE r.user_id = ?1 ORDER BY r.created_ms"));
    user.MyFavorite = list(_db.Query(STEPBACK_VIDEO_SELECT "JOIN favorites r ON r.video_id = v.id "
                                                           "WHERE r.user_id = ?1 ORDER BY r.created_ms"));
    auto subscriptions = _db.Query(
        "SELECT u.id, u.name, u.image FROM subscriptions s JOIN users u ON u.id = s.creator_id "
        "WHERE s.user_id = ?1 ORDER BY s.created_ms, s.rowid");
    subscriptions->Bind(1, userId);
    // The lists above are assigned whole, but this one is appended to, so it is cleared first;
    // filling the same record twice then gives no doubles.
    user.MySubscriptions.clear();
    while (subscriptions->Step())
        user.MySubscriptions.push_back({subscriptions->ColumnOptionalText(0), subscriptions->ColumnOptionalText(1),
                                        Address(subscriptions->ColumnOptionalText(2))});
}

}  // namespace server
