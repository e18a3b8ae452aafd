/*
 * Describes each record's JSON form once, so that reading and writing can share one list of
 * members. A visitor passed to Fields is called member by member; the record's type R is deduced,
 * so a const record can be walked for writing and a mutable one filled in place. The visitor
 * receives the member itself, so it can tell from the type how to treat it. Renaming, removing or
 * reordering an entry changes the JSON text.
 */
#pragma once
// The JSON member lists of the records: names exactly as on the wire, in the order they are
// written. RecordTraits<T>::Fields(visitor, record) calls visitor(name, member) for each member and
// visitor.WriteOnly(name, getter) for a computed member that is written but never read. Another
// folder can give its own records the same JSON form by specialising RecordTraits for them.

#include <string_view>

#include "service/AppData.h"
#include "service/BridgeMessage.h"
#include "service/Category.h"
#include "service/Comment.h"
#include "service/DouYinVideo.h"
#include "service/LocalMp3.h"
#include "service/Message.h"
#include "service/Reply.h"
#include "service/RequestBodies.h"
#include "service/SignInProviderAnswers.h"
#include "service/User.h"
#include "service/UserBasicInfo.h"
#include "service/UserDetail.h"
#include "service/Video.h"

namespace service {

// Left without a definition, so using it for a type that has no specialisation fails to compile
// instead of giving an empty list.
template <class T>
struct RecordTraits;

// True for a type whose RecordTraits specialisation has a Name; for other types the undefined
// primary template makes the test false, not an error. A specialisation must be visible before the
// concept is first tested for its type, or the answer may already be fixed as false.
template <class T>
concept JsonRecord = requires { RecordTraits<T>::Name; };

// The specialisations share this pattern: a Name and a static Fields template, with no state. The
// member names are plain ASCII letters, digits and underscores, which is what JsonWriter::PlainKey
// needs, since it copies a name without escaping; keep new names to the same characters.
template <>
struct RecordTraits<UserBasicInfo> {
    static constexpr std::string_view Name = "UserBasicInfo";
    // The visitor comes by non-const reference, so it can gather state, such as an error or the
    // text written so far, from one member to the next.
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Id", r.Id);
        v("Name", r.Name);
        v("Image", r.Image);
    }
};

// VideoLengthInSecond has no match in NewVideoRequest, which writes VideoLength, so the two lists
// cannot stand in for each other.
template <>
struct RecordTraits<Video> {
    static constexpr std::string_view Name = "Video";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Id", r.Id);
        v("Creator", r.Creator);
        v("Title", r.Title);
        v("ShortDescription", r.ShortDescription);
        v("Description", r.Description);
        v("Url", r.Url);
        v("ImageUrl", r.ImageUrl);
        v("Width", r.Width);
        v("Height", r.Height);
        v("CategoryName", r.CategoryName);
        v("CategoryId", r.CategoryId);
        v("VideoLengthInSecond", r.VideoLengthInSecond);
        v("Difficulty", r.Difficulty);
        v("Type", r.Type);
        v("Liked", r.Liked);
        v("Favorited", r.Favorited);
        v("Comments", r.Comments);
        v("Tags", r.Tags);
    }
};

template <>
struct RecordTraits<Category> {
    static constexpr std::string_view Name = "Category";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Id", r.Id);
        v("Name", r.Name);
    }
};

// Unlike Reply, this has a Creator member and not a CreatorId, and Message where Reply has
// Content.
template <>
struct RecordTraits<Comment> {
    static constexpr std::string_view Name = "Comment";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Id", r.Id);
        v("Creator", r.Creator);
        v("Created", r.Created);
        v("Message", r.Message);
    }
};

template <>
struct RecordTraits<Reply> {
    static constexpr std::string_view Name = "Reply";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Id", r.Id);
        v("Content", r.Content);
        v("CreatorId", r.CreatorId);
        v("CreatedOn", r.CreatedOn);
    }
};

// Videos comes before Id, so a written UserDetail opens with it.
template <>
struct RecordTraits<UserDetail> {
    static constexpr std::string_view Name = "UserDetail";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Videos", r.Videos);
        v("Id", r.Id);
        v("Image", r.Image);
        v("Name", r.Name);
        v("Fans", r.Fans);
        v("MySubscriptions", r.MySubscriptions);
        // The getter holds r by reference, so the visitor has to call it during this Fields call
        // and not keep it. On reading, a LikeCount in the input reaches no member through this
        // entry.
        v.WriteOnly("LikeCount", [&r] { return r.LikeCount(); });
    }
};

// openid keeps its lower-case spelling among capitalised names. AccessToken is in the list, so
// JSON text written from a User through it holds that value.
template <>
struct RecordTraits<User> {
    static constexpr std::string_view Name = "User";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Id", r.Id);
        v("openid", r.openid);
        v("Name", r.Name);
        v("Image", r.Image);
        v("AccessToken", r.AccessToken);
        v("LastLoginTime", r.LastLoginTime);
        v("IsNewUser", r.IsNewUser);
        v("MyWorkoutList", r.MyWorkoutList);
        v("Liked", r.Liked);
        v("MyFavorite", r.MyFavorite);
        v("MySubscriptions", r.MySubscriptions);
    }
};

template <>
struct RecordTraits<LocalMp3> {
    static constexpr std::string_view Name = "LocalMp3";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Path", r.Path);
        v("Name", r.Name);
        v("Created", r.Created);
    }
};

template <>
struct RecordTraits<AppData> {
    static constexpr std::string_view Name = "AppData";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("RecordType", r.RecordType);
        v("PlayModel", r.PlayModel);
        // Here LocalMp3 is a member of AppData; the record type of the same name has its own list
        // above.
        v("LocalMp3", r.LocalMp3);
        v("NeedShowSplashPage", r.NeedShowSplashPage);
        v("NeedShowTip", r.NeedShowTip);
        v("NeedShowAddVideoTip", r.NeedShowAddVideoTip);
    }
};

template <>
struct RecordTraits<BridgeMessage> {
    static constexpr std::string_view Name = "BridgeMessage";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Code", r.Code);
        v("Message", r.Message);
        v("Type", r.Type);
    }
};

// These two names also open the AccessToken and UserInfo lists, so an answer holding only errcode
// and errmsg has a place in each of the three.
template <>
struct RecordTraits<ErrorResponse> {
    static constexpr std::string_view Name = "ErrorResponse";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("errcode", r.errcode);
        v("errmsg", r.errmsg);
    }
};

template <>
struct RecordTraits<AccessToken> {
    static constexpr std::string_view Name = "AccessToken";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("errcode", r.errcode);
        v("errmsg", r.errmsg);
        v("access_token", r.access_token);
        v("expires_in", r.expires_in);
        v("refresh_token", r.refresh_token);
        v("openid", r.openid);
        v("scope", r.scope);
    }
};

template <>
struct RecordTraits<UserInfo> {
    static constexpr std::string_view Name = "UserInfo";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("errcode", r.errcode);
        v("errmsg", r.errmsg);
        v("openid", r.openid);
        v("nickname", r.nickname);
        v("sex", r.sex);
        v("province", r.province);
        v("city", r.city);
        v("country", r.country);
        v("headimgurl", r.headimgurl);
        v("privilege", r.privilege);
        v("unionid", r.unionid);
    }
};

template <>
struct RecordTraits<SubscriptionRequest> {
    static constexpr std::string_view Name = "SubscriptionRequest";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("MySubscriptionId", r.MySubscriptionId);
        v("UserId", r.UserId);
    }
};

// One list gives one order, here VideoId first, so the picker's form with UserId first cannot come
// from this list as it stands.
template <>
struct RecordTraits<VideoActionRequest> {
    static constexpr std::string_view Name = "VideoActionRequest";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("VideoId", r.VideoId);
        v("UserId", r.UserId);
    }
};

// Differs from ContentRequest only in the second name, Message against Content, so choosing the
// wrong one of the two records changes the member name that is sent.
template <>
struct RecordTraits<CommentRequest> {
    static constexpr std::string_view Name = "CommentRequest";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("CreatorId", r.CreatorId);
        v("Message", r.Message);
    }
};

template <>
struct RecordTraits<ContentRequest> {
    static constexpr std::string_view Name = "ContentRequest";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("CreatorId", r.CreatorId);
        v("Content", r.Content);
    }
};

template <>
struct RecordTraits<DirectMessageRequest> {
    static constexpr std::string_view Name = "DirectMessageRequest";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("CreatorId", r.CreatorId);
        v("ReceiverId", r.ReceiverId);
        v("Content", r.Content);
    }
};

template <>
struct RecordTraits<NewVideoRequest> {
    static constexpr std::string_view Name = "NewVideoRequest";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("CreatorId", r.CreatorId);
        v("Url", r.Url);
        v("ImageUrl", r.ImageUrl);
        v("Width", r.Width);
        v("Height", r.Height);
        v("VideoLength", r.VideoLength);
        v("Type", r.Type);
    }
};

// Creator and Receiver are handed over as std::optional, so the visitor must be able to deal with
// an empty one.
template <>
struct RecordTraits<Message> {
    static constexpr std::string_view Name = "Message";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("Id", r.Id);
        v("Title", r.Title);
        v("Content", r.Content);
        v("Type", r.Type);
        v("Creator", r.Creator);
        v("Receiver", r.Receiver);
        v("CreatedOn", r.CreatedOn);
        v("LastUpdated", r.LastUpdated);
        v("LastTimeRead", r.LastTimeRead);
        v("IsRead", r.IsRead);
    }
};

template <>
struct RecordTraits<Cover> {
    static constexpr std::string_view Name = "Cover";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("url_list", r.url_list);
    }
};

template <>
struct RecordTraits<CoverData> {
    static constexpr std::string_view Name = "CoverData";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("cover", r.cover);
        v("origin_cover", r.origin_cover);
    }
};

// The HQ names differ from their neighbours only by the suffix; a copied line with one half left
// unchanged still compiles but ties a name to the wrong member.
template <>
struct RecordTraits<VideoData> {
    static constexpr std::string_view Name = "VideoData";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("wm_video_url", r.wm_video_url);
        v("wm_video_url_HQ", r.wm_video_url_HQ);
        v("nwm_video_url", r.nwm_video_url);
        v("nwm_video_url_HQ", r.nwm_video_url_HQ);
    }
};

template <>
struct RecordTraits<DouYinVideo> {
    static constexpr std::string_view Name = "DouYinVideo";
    template <class V, class R>
    static void Fields(V& v, R& r) {
        v("aweme_id", r.aweme_id);
        v("cover_data", r.cover_data);
        v("video_data", r.video_data);
    }
};

}  // namespace service
