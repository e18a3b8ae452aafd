#pragma once
// The sample catalogue the service starts with, read from the seed file (assets/seed/catalogue.json):
// categories, creator accounts, catalogue videos, comments, the messages every new user receives,
// the start page's sample workouts, the built-in default video and the sample music. Load checks
// the whole file and resolves references, so that what it returns can be inserted as it is.
//
// What the service inserts into its database (all ids are [A-Za-z0-9_-], at most 64 characters):
//   Categories      Id, Name.
//   Creators        users that cannot sign in: Id, Name, Image (avatar file), and their
//                   subscriptions to other creators (MySubscriptions).
//   Videos          the Video members as given (Type is Public), Creator by Id, CategoryId with its
//                   CategoryName filled in, Published as the creation time for the "Latest" order,
//                   likes and favourites by the creators in LikedBy and FavoritedBy. Liked,
//                   Favorited and Comments of the file are not inserted: counts come from relations.
//   Comments        under VideoId, with Creator by Id, Created and Message.
//   NewUserMessages copied to every new user as threads (Receiver is that user) with Title,
//                   Content, Type (System or Task) and Creator (SystemUserId when absent).
//   SystemUserId    the creator account that sends the welcome messages and answers feedback with
//                   FeedbackReply.
// Not inserted, only generated as media files: StartPageSamples, DefaultVideo, SampleMusic and the
// SignInAvatars (offered on the sign-in page).
//
// Every Url, ImageUrl and Image holds a file name in the media directory ("yoga-01.mp4",
// "yoga-01.jpeg"), which the service serves under its media address (JoinMediaUrl).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/media/SeedRecords.h"
#include "service/Result.h"

namespace server {

using service::Result;

struct SeedCatalogue {
    static constexpr int32_t CurrentVersion = 1;
    static constexpr int32_t MaxClipSeconds = 60;
    // Larger files are refused before parsing.
    static constexpr size_t MaxFileBytes = 4 * 1024 * 1024;

    int32_t Version = 0;
    service::Text SystemUserId;
    service::Text FeedbackReply;
    std::vector<service::Category> Categories;
    std::vector<SeedCreator> Creators;
    std::vector<SeedAvatar> SignInAvatars;
    std::vector<SeedVideo> Videos;
    std::vector<SeedComment> Comments;
    std::vector<service::Message> NewUserMessages;
    std::vector<SeedVideo> StartPageSamples;
    std::optional<SeedVideo> DefaultVideo;
    std::optional<SeedMusic> SampleMusic;

    // Reads and checks the seed file; the error names the file and the first bad entry.
    static Result<SeedCatalogue> Load(const std::string& path);
    // The same for a text in memory; sourceName is only used in messages.
    static Result<SeedCatalogue> Parse(std::string_view text, std::string_view sourceName);

    const SeedCreator* FindCreator(std::string_view id) const;
    const SeedVideo* FindVideo(std::string_view id) const;
    const service::Category* FindCategory(std::string_view id) const;
};

// "https://host:port/video-game/files" + "/" + "yoga-01.mp4", with exactly one "/" between.
std::string JoinMediaUrl(std::string_view mediaBaseUrl, std::string_view fileName);

// A plain media file name: letters, digits, "_", "-" and dots, not starting with a dot, at most
// 128 characters, ending in one of the given extensions (".mp4", ".jpeg" ...).
bool IsMediaFileName(std::string_view name, std::initializer_list<std::string_view> extensions);

// "#RRGGBB" as 0xFFRRGGBB (opaque ARGB), or nullopt.
std::optional<uint32_t> ParseColor(std::string_view text);

}  // namespace server

namespace service {

template <>
struct RecordTraits<server::SeedCatalogue> {
    static constexpr std::string_view Name = "seed catalogue";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Version", r.Version);
        v("SystemUserId", r.SystemUserId);
        v("FeedbackReply", r.FeedbackReply);
        v("Categories", r.Categories);
        v("Creators", r.Creators);
        v("SignInAvatars", r.SignInAvatars);
        v("Videos", r.Videos);
        v("Comments", r.Comments);
        v("NewUserMessages", r.NewUserMessages);
        v("StartPageSamples", r.StartPageSamples);
        v("DefaultVideo", r.DefaultVideo);
        v("SampleMusic", r.SampleMusic);
    }
};

}  // namespace service
