#pragma once
// The entries of the seed catalogue file. Each one is a record of the app's own JSON form
// (a Video, a Comment, a UserBasicInfo ...) with a few members more that only the seeding and the
// media generator read; the extra members are ignored by any reader of the plain record.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/Category.h"
#include "service/Comment.h"
#include "service/DateTime.h"
#include "service/Message.h"
#include "service/RecordFields.h"
#include "service/Text.h"
#include "service/UserBasicInfo.h"
#include "service/Video.h"

namespace server {

// A creator account: Id, Name and Image (an avatar file name in the media directory) as in
// UserBasicInfo, the avatar's background colour, and whom the creator subscribes to.
struct SeedCreator {
    service::UserBasicInfo Info;
    service::Text Color;
    std::vector<std::string> MySubscriptions;
};

// A catalogue video in the Video form. Url and ImageUrl are media file names ("name.mp4",
// "name.jpeg"); the service puts its media address in front. Creator needs only its Id. The extra
// members: the clip's colour, when it was published (the "Latest" order) and which creators like
// it or made it a favourite.
struct SeedVideo {
    service::Video Video;
    service::Text Color;
    service::DateTime Published;
    std::vector<std::string> LikedBy;
    std::vector<std::string> FavoritedBy;
};

// A comment under the video VideoId; its Creator needs only its Id.
struct SeedComment {
    service::Text VideoId;
    service::Comment Comment;
};

// One of the avatars a person can choose from when signing in for the first time.
struct SeedAvatar {
    service::Text Image;
    service::Text Color;
    // The character drawn on the avatar.
    service::Text Letter;
};

// The sample music track: its file name in the media directory, the name the app shows, its length.
struct SeedMusic {
    service::Text File;
    service::Text Name;
    int32_t Seconds = 0;
};

}  // namespace server

namespace service {

template <>
struct RecordTraits<server::SeedCreator> {
    static constexpr std::string_view Name = "SeedCreator";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        RecordTraits<UserBasicInfo>::Fields(v, r.Info);
        v("Color", r.Color);
        v("MySubscriptions", r.MySubscriptions);
    }
};

template <>
struct RecordTraits<server::SeedVideo> {
    static constexpr std::string_view Name = "SeedVideo";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        RecordTraits<Video>::Fields(v, r.Video);
        v("Color", r.Color);
        v("Published", r.Published);
        v("LikedBy", r.LikedBy);
        v("FavoritedBy", r.FavoritedBy);
    }
};

template <>
struct RecordTraits<server::SeedComment> {
    static constexpr std::string_view Name = "SeedComment";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("VideoId", r.VideoId);
        RecordTraits<Comment>::Fields(v, r.Comment);
    }
};

template <>
struct RecordTraits<server::SeedAvatar> {
    static constexpr std::string_view Name = "SeedAvatar";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Image", r.Image);
        v("Color", r.Color);
        v("Letter", r.Letter);
    }
};

template <>
struct RecordTraits<server::SeedMusic> {
    static constexpr std::string_view Name = "SeedMusic";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("File", r.File);
        v("Name", r.Name);
        v("Seconds", r.Seconds);
    }
};

}  // namespace service
