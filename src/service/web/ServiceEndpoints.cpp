/*
 * Builds the full address of each service call as text and sends nothing itself. Api puts a path
 * after Store's API base, Id percent-encodes a caller's value, and the functions join the two; the
 * last two use HttpServiceUrl instead. The base is read from Store on every call, so a changed
 * base shows in the next address built.
 */
#include "service/web/ServiceEndpoints.h"

#include "service/Store.h"
#include "service/web/UrlText.h"

namespace service::Endpoints {
namespace {

std::string Api(std::string_view path) { return Store::ApiServiceUrl() + std::string(path); }
std::string Id(std::string_view value) { return UrlText::EscapeComponent(value); }

}  // namespace

// WxLoginPath already ends in "?code=", so the code follows directly; a code "a/b" goes out as
// "a%2Fb".
std::string WxLogin(std::string_view code) { return Api(WxLoginPath) + Id(code); }

std::string DeleteAccount(std::string_view unionId, std::string_view accessToken) {
    return Api(DeleteAccountPath) + "?unionId=" + Id(unionId) + "&accessToken=" + Id(accessToken);
}

// UsersPath ends in "/", so the id follows without a separator: id "7" gives
// "/api/workout/users/7/has-new-message".
std::string HasNewMessage(std::string_view userId) { return Api(UsersPath) + Id(userId) + "/has-new-message"; }
std::string UserMessages(std::string_view userId) { return Api(UsersPath) + Id(userId) + "/messages"; }
std::string MessageReplies(std::string_view messageId) { return Api(MessagesPath) + Id(messageId); }
std::string MessageReply(std::string_view messageId) { return Api(MessagesPath) + Id(messageId) + "/reply"; }
std::string Feedback() { return Api(FeedbackPath); }
std::string DirectMessage() { return Api(DirectMessagePath); }
std::string UserProfile(std::string_view creatorId) { return Api(UsersPath) + Id(creatorId) + "/profile"; }
std::string Subscribe() { return Api(SubscribePath); }
std::string Unsubscribe() { return Api(UnsubscribePath); }
std::string Like() { return Api(LikePath); }
std::string Unlike() { return Api(UnlikePath); }
std::string Favorite() { return Api(FavoritePath); }
std::string Unfavorite() { return Api(UnfavoritePath); }
std::string AddToMyList() { return Api(AddToMyListPath); }
std::string RemoveFromMyList() { return Api(RemoveFromMyListPath); }
// VideosPath has no closing "/", since NewVideo uses it as it stands; hence the separator added
// before the id.
std::string VideoComments(std::string_view videoId) {
    return Api(VideosPath) + "/" + Id(videoId) + "/comments";
}
std::string NewVideo() { return Api(VideosPath); }
std::string UserVideos(std::string_view userId, OrderType type) {
    return Api(UsersPath) + Id(userId) + "/videos?type=" + std::string(OrderTypeName(type));
}
std::string Categories() { return Api(CategoriesPath); }
std::string CategoryVideos(std::string_view categoryId) { return Api(CategoriesPath) + "/" + Id(categoryId); }
// HttpServiceUrl ends in "/", so "user/" must not start with one.
std::string UserClients(std::string_view userId) { return Store::HttpServiceUrl() + "user/" + Id(userId) + "/clients"; }
std::string ConnectionCode() { return Store::HttpServiceUrl() + std::string(ConnectionCodePath); }

}  // namespace service::Endpoints
