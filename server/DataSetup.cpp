/*
 * Brings a new or existing data directory to the state the service starts from. Prepare makes the
 * system account, loads the seed file, imports it while service_state holds no "seeded" value, and
 * then makes the sample media if the options ask for it. ImportSeed writes its rows and the
 * "seeded" mark in one transaction, so a failure part-way leaves no mark and the next start tries
 * again. ReadSettings reads back what the import stored, so it gives the seed's values only after
 * Prepare has succeeded.
 */
#include "server/DataSetup.h"

#include <filesystem>

#include "engine/Log.h"
#include "server/Catalogue.h"
#include "server/FileLock.h"
#include "server/SampleMediaCache.h"
#include "server/media/SampleMedia.h"
#include "server/media/SeedCatalogue.h"

namespace server {
namespace {

// Taken by ReadSettings when the store holds no reply or an empty one.
constexpr std::string_view kDefaultFeedbackReply = "感谢您的反馈！我们已经收到，会尽快处理。";

// A missing key and a stored empty value both come back as "", so callers read empty as "not set".
// The text is copied out before the lease ends and resets the statement.
std::string StateValue(Database& db, std::string_view key) {
    auto query = db.Query("SELECT value FROM service_state WHERE key = ?1");
    query->Bind(1, key);
    return query->Step() ? std::string(query->ColumnText(0)) : std::string();
}

// An upsert: storing a key again replaces its value. Inside ImportSeed it belongs to the open
// transaction and is rolled back with it.
Result<void> SetState(Database& db, std::string_view key, std::string_view value) {
    auto query = db.Query("INSERT INTO service_state (key, value) VALUES (?1, ?2) "
                          "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    query->Bind(1, key).Bind(2, value);
    if (!query->Run()) return service::Fail("cannot store " + std::string(key) + ": " + query->Error());
    return {};
}

// An absent or empty name gives no value, so the bare prefix is never stored as if it were a
// file's path.
std::optional<std::string> MediaPath(const service::Text& fileName) {
    if (!fileName || fileName->empty()) return std::nullopt;
    return std::string(Catalogue::MediaPrefix) + *fileName;
}

// Names the kind of row in the error, as in "seed: cannot insert a video: ...". ImportSeed returns
// at the first such failure, which rolls back the rows before it.
Result<void> Step(StatementLease& query, std::string_view what) {
    if (!query->Run()) return service::Fail("seed: cannot insert " + std::string(what) + ": " + query->Error());
    return {};
}

// The separator goes only between tags: "a" and "b" become "a", the byte 0x1F, "b". An absent list
// and an empty one both give "", so a caller that must tell them apart checks first.
std::string JoinTags(const std::optional<std::vector<std::string>>& tags) {
    std::string joined;
    if (!tags) return joined;
    for (size_t i = 0; i < tags->size(); ++i) {
        if (i) joined += '\x1f';
        joined += (*tags)[i];
    }
    return joined;
}

// `imported` tells whether this call imported it or found that another instance had.
Result<void> ImportSeed(Database& db, const SeedCatalogue& seed, int64_t nowMs, bool& imported) {
    // Cleared first, so every early return, failed or not, leaves it false.
    imported = false;
    // Each return before the commit ends this object's scope, and its destructor rolls the import
    // back.
    Transaction transaction(db);
    if (!transaction.Started()) return service::Fail("seed: the database is locked");
    // Asked again inside the transaction: another instance starting at the same time may have
    // imported it while this one waited for the lock.
    if (!StateValue(db, "seeded").empty()) return {};
    // Numbers the categories in the order the seed lists them: the first gets 0, the second 1.
    int position = 0;
    for (const auto& category : seed.Categories) {
        auto insert = db.Query("INSERT INTO categories (id, name, position) VALUES (?1, ?2, ?3)");
        insert->Bind(1, category.Id).Bind(2, category.Name).Bind(3, position++);
        if (auto done = Step(insert, "a category"); !done.Ok()) return done;
    }
    for (const auto& creator : seed.Creators) {
        // A user row that already has this id keeps its openid, kind and creation time; only name
        // and image are taken from the seed. So a creator entry with the system account's id
        // renames that account but leaves its kind at 2.
        auto insert = db.Query(
            "INSERT INTO users (id, openid, name, image, kind, created_ms) VALUES (?1, ?2, ?3, ?4, 1, ?5) "
            "ON CONFLICT (id) DO UPDATE SET name = excluded.name, image = excluded.image");
        insert->Bind(1, creator.Info.Id).Bind(2, "seed-" + creator.Info.Id.value_or("")).Bind(3, creator.Info.Name.value_or(""))
            .Bind(4, MediaPath(creator.Info.Image)).Bind(5, nowMs);
        if (auto done = Step(insert, "a creator"); !done.Ok()) return done;
    }
    // A second pass, because a creator may subscribe to one listed later; by now every seed
    // creator has a user row.
    for (const auto& creator : seed.Creators) {
        for (const auto& target : creator.MySubscriptions) {
            auto insert = db.Query(
                "INSERT OR IGNORE INTO subscriptions (user_id, creator_id, created_ms) VALUES (?1, ?2, ?3)");
            insert->Bind(1, creator.Info.Id).Bind(2, target).Bind(3, nowMs);
            if (auto done = Step(insert, "a subscription"); !done.Ok()) return done;
        }
    }
    for (const auto& entry : seed.Videos) {
        const service::Video& video = entry.Video;
        // Year 1 counts as "no date given", and the import time stands in. The result also dates
        // the video's likes and favourites below.
        const int64_t published = entry.Published.Year() > 1 ? entry.Published.ToUnixMilliseconds() : nowMs;
        auto insert = db.Query(
            "INSERT INTO videos (id, creator_id, title, short_description, description, url, image_url, width, "
            "height, category_id, length_seconds, difficulty, type, tags, created_ms) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
        // Parameters are bound by number, so 15 can come before 14, which needs a choice of its
        // own below.
        insert->Bind(1, video.Id).Bind(2, video.Creator ? video.Creator->Id : std::nullopt).Bind(3, video.Title)
            .Bind(4, video.ShortDescription).Bind(5, video.Description).Bind(6, MediaPath(video.Url))
            .Bind(7, MediaPath(video.ImageUrl)).Bind(8, video.Width).Bind(9, video.Height).Bind(10, video.CategoryId)
            .Bind(11, video.VideoLengthInSecond).Bind(12, static_cast<int64_t>(video.Difficulty))
            .Bind(13, static_cast<int64_t>(service::VideoType::Public)).Bind(15, published);
        // Absent tags are stored as NULL, while a list that is present but empty is stored as an
        // empty string.
        if (video.Tags) insert->Bind(14, JoinTags(video.Tags));
        else insert->BindNull(14);
        if (auto done = Step(insert, "a video"); !done.Ok()) return done;
        // OR IGNORE lets a fan listed twice for one video count once instead of failing the whole
        // import.
        for (const auto& fan : entry.LikedBy) {
            auto like = db.Query("INSERT OR IGNORE INTO likes (user_id, video_id, created_ms) VALUES (?1, ?2, ?3)");
            like->Bind(1, fan).Bind(2, video.Id).Bind(3, published);
            if (auto done = Step(like, "a like"); !done.Ok()) return done;
        }
        for (const auto& fan : entry.FavoritedBy) {
            auto favorite =
                db.Query("INSERT OR IGNORE INTO favorites (user_id, video_id, created_ms) VALUES (?1, ?2, ?3)");
            favorite->Bind(1, fan).Bind(2, video.Id).Bind(3, published);
            if (auto done = Step(favorite, "a favourite"); !done.Ok()) return done;
        }
    }
    for (const auto& entry : seed.Comments) {
        const auto& comment = entry.Comment;
        auto insert = db.Query(
            "INSERT INTO comments (id, video_id, creator_id, message, created_ms) VALUES (?1, ?2, ?3, ?4, ?5)");
        insert->Bind(1, comment.Id).Bind(2, entry.VideoId).Bind(3, comment.Creator ? comment.Creator->Id : std::nullopt)
            .Bind(4, comment.Message.value_or(""))
            .Bind(5, comment.Created.Year() > 1 ? comment.Created.ToUnixMilliseconds() : nowMs);
        if (auto done = Step(insert, "a comment"); !done.Ok()) return done;
    }
    // The seed's own choice of account wins over the built-in id. The same value signs welcome
    // messages that name no creator and is stored for ReadSettings.
    const std::string systemUser = seed.SystemUserId.value_or(std::string(Catalogue::SystemUserId));
    // The counter is shared by the lists, so it restarts at 0 for each one.
    position = 0;
    for (const auto& message : seed.NewUserMessages) {
        auto insert = db.Query(
            "INSERT INTO welcome_messages (position, type, title, content, creator_id) VALUES (?1, ?2, ?3, ?4, ?5)");
        const std::string creator = message.Creator && message.Creator->Id ? *message.Creator->Id : systemUser;
        insert->Bind(1, position++).Bind(2, static_cast<int64_t>(message.Type)).Bind(3, message.Title)
            .Bind(4, message.Content).Bind(5, creator);
        if (auto done = Step(insert, "a welcome message"); !done.Ok()) return done;
    }
    position = 0;
    for (const auto& avatar : seed.SignInAvatars) {
        auto insert = db.Query("INSERT OR IGNORE INTO signin_avatars (position, image) VALUES (?1, ?2)");
        insert->Bind(1, position++).Bind(2, MediaPath(avatar.Image));
        if (auto done = Step(insert, "a sign-in avatar"); !done.Ok()) return done;
    }
    if (auto done = SetState(db, "system_user", systemUser); !done.Ok()) return done;
    // Nothing is stored when the seed has no reply, which leaves ReadSettings to use the default
    // text.
    if (seed.FeedbackReply)
        if (auto done = SetState(db, "feedback_reply", *seed.FeedbackReply); !done.Ok()) return done;
    // The mark must be written in the same transaction as the rows: committed apart, a crash
    // between the two could repeat the import or skip it. Any non-empty value counts as done.
    if (auto done = SetState(db, "seeded", "1"); !done.Ok()) return done;
    if (auto done = transaction.Commit(); !done.Ok()) return done;
    imported = true;
    return {};
}

}  // namespace

// A path set at build time wins; the fallback is relative, so it depends on the working directory.
std::string DataSetup::DefaultSeedFile() {
#ifdef STEPBACK_DEFAULT_SEED
    return STEPBACK_DEFAULT_SEED;
#else
    return "assets/seed/catalogue.json";
#endif
}

// Runs on every start, so a row that is already there must not count as an error; its name and
// creation time stay as they were.
Result<void> DataSetup::EnsureSystemUser(Database& db, int64_t nowMs) {
    auto insert = db.Query(
        "INSERT OR IGNORE INTO users (id, openid, name, kind, created_ms) VALUES (?1, ?2, ?3, 2, ?4)");
    insert->Bind(1, Catalogue::SystemUserId).Bind(2, "stepback-system").Bind(3, "Stepback小助手").Bind(4, nowMs);
    if (!insert->Run()) return service::Fail("cannot make the service's account: " + insert->Error());
    return {};
}

ServiceSettings DataSetup::ReadSettings(Database& db) {
    ServiceSettings settings;
    settings.SystemUserId = StateValue(db, "system_user");
    if (settings.SystemUserId.empty()) settings.SystemUserId = std::string(Catalogue::SystemUserId);
    settings.FeedbackReply = StateValue(db, "feedback_reply");
    if (settings.FeedbackReply.empty()) settings.FeedbackReply = std::string(kDefaultFeedbackReply);
    return settings;
}

Result<void> DataSetup::Prepare(Database& db, const ServiceOptions& options, const std::string& mediaDirectory,
                                int64_t nowMs) {
    if (auto done = EnsureSystemUser(db, nowMs); !done.Ok()) return done;
    const std::string seedFile = options.SeedFile.empty() ? DefaultSeedFile() : options.SeedFile;
    // A file named in the options must exist, but a missing default only gives a warning. That
    // early return also skips the sample media, which are made from the seed.
    if (!std::filesystem::exists(seedFile)) {
        if (!options.SeedFile.empty()) return service::Fail("seed: no file " + seedFile);
        engine::Log::Warning("No seed catalogue at " + seedFile + "; the catalogue starts empty");
        return {};
    }
    // Loaded even when the import was done long ago, because the media step below needs it; a seed
    // that fails to load therefore stops every start.
    auto seed = SeedCatalogue::Load(seedFile);
    if (!seed.Ok()) return service::Fail(seed.Error());
    // This first look spares later starts the write lock. It decides nothing alone, since
    // ImportSeed asks again under the lock.
    if (StateValue(db, "seeded").empty()) {
        bool imported = false;
        if (auto done = ImportSeed(db, seed.Value(), nowMs, imported); !done.Ok()) return done;
        if (imported) engine::Log::Info("Loaded the seed catalogue from " + seedFile);
    }
    if (options.GenerateSampleMedia) {
        // Instances sharing the media directory make the files once: the others wait here and
        // then find them all made.
        auto lock = FileLock::Take(mediaDirectory + "/.making");
        // The lock stays in scope to the end of this block, so it covers both the cache fill and
        // Ensure.
        if (!lock.Ok()) return service::Fail("sample media: " + lock.Error());
        // The cache is only a shortcut: if filling from it fails, Ensure still runs and a warning
        // is enough.
        if (auto cache = SampleMediaCache::Chosen(options.SampleMediaCacheDirectory))
            if (auto filled = SampleMediaCache::Fill(*cache, mediaDirectory, seed.Value()); !filled.Ok())
                engine::Log::Warning(filled.Error() + "; making the sample media here");
        auto report = SampleMedia::Ensure(mediaDirectory, seed.Value());
        if (!report.Ok()) return service::Fail("sample media: " + report.Error());
        if (!report.Value().Generated.empty())
            engine::Log::Info("Made " + std::to_string(report.Value().Generated.size()) + " sample media files in " +
                              std::to_string(report.Value().Elapsed.count()) + " ms");
    }
    return {};
}

}  // namespace server
