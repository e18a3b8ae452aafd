#pragma once
// Every address of the app's own service that the screens call, built on Store's base addresses.
// Ids, codes and tokens are percent-encoded before they go into a path or a query, so a value
// can never reach another endpoint than the one named here. The operation each endpoint is used
// with, and its answer, are given beside it.

#include <string>
#include <string_view>

#include "service/Enums.h"

namespace service::Endpoints {

// --- Paths on ApiServiceUrl ---
inline constexpr std::string_view WxLoginPath = "/api/users/wx-login?code=";
inline constexpr std::string_view DeleteAccountPath = "/api/Users/delete-account";
inline constexpr std::string_view UsersPath = "/api/workout/users/";
inline constexpr std::string_view MessagesPath = "/api/workout/messages/";
inline constexpr std::string_view FeedbackPath = "/api/workout/users/feedback";
inline constexpr std::string_view DirectMessagePath = "/api/workout/users/messages";
inline constexpr std::string_view SubscribePath = "/api/workout/users/subscribe";
inline constexpr std::string_view UnsubscribePath = "/api/workout/users/unsubscribe";
inline constexpr std::string_view LikePath = "/api/workout/videos/like";
inline constexpr std::string_view UnlikePath = "/api/workout/videos/unlike";
inline constexpr std::string_view FavoritePath = "/api/workout/videos/favorite";
inline constexpr std::string_view UnfavoritePath = "/api/workout/videos/unfavorite";
inline constexpr std::string_view AddToMyListPath = "/api/workout/videos/add-to-my-list";
inline constexpr std::string_view RemoveFromMyListPath = "/api/workout/videos/remove-from-my-list";
inline constexpr std::string_view VideosPath = "/api/workout/videos";
inline constexpr std::string_view CategoriesPath = "/api/workout/categories";
// --- Paths on HttpServiceUrl (which ends in "/") ---
inline constexpr std::string_view ConnectionCodePath = "ConnectionCode";

// GET, GetRequest: the sign-in answer (a User as text).
std::string WxLogin(std::string_view code);
// GET, typed Get<std::string>. The token is a secret: the request helper keeps it out of logs.
std::string DeleteAccount(std::string_view unionId, std::string_view accessToken);
// GET, typed Get<bool>.
std::string HasNewMessage(std::string_view userId);
// GET through the response cache: list of Message.
std::string UserMessages(std::string_view userId);
// GET, typed Get<std::vector<Reply>>.
std::string MessageReplies(std::string_view messageId);
// POST ContentRequest, text Post.
std::string MessageReply(std::string_view messageId);
// POST ContentRequest, text Post.
std::string Feedback();
// POST DirectMessageRequest, text Post.
std::string DirectMessage();
// GET, typed Get<UserDetail>.
std::string UserProfile(std::string_view creatorId);
// PUT SubscriptionRequest, typed Put<std::string>.
std::string Subscribe();
std::string Unsubscribe();
// PUT VideoActionRequest, typed Put<std::string>.
std::string Like();
std::string Unlike();
std::string Favorite();
std::string Unfavorite();
std::string AddToMyList();
// PUT VideoActionRequest (the picker sends it in picker order), typed Put<std::string>.
std::string RemoveFromMyList();
// GET typed Get<std::vector<Comment>>; POST CommentRequest, text Post.
std::string VideoComments(std::string_view videoId);
// POST NewVideoRequest, text Post: the new video's Id as raw text.
std::string NewVideo();
// GET through the response cache: list of Video. `userId` is the user's id or "test".
std::string UserVideos(std::string_view userId, OrderType type);
// GET through the response cache: list of Category.
std::string Categories();
// GET through the response cache: list of Video.
std::string CategoryVideos(std::string_view categoryId);
// GET, typed Get: the user's remote-camera clients (same as Store::GetUserClientsUrl).
std::string UserClients(std::string_view userId);
// POST the connection-code record, text Post without callbacks.
std::string ConnectionCode();

}  // namespace service::Endpoints
