#pragma once
// The node names and the words of the screen "MyVideos", in one place so that the screen, its
// controller, scripts and tests spell them alike. The element names are the ones the screen's
// behaviour refers to, kept letter for letter.

namespace myvideos::MyVideoNames {

inline constexpr const char* Page = "Page";
inline constexpr const char* Tabs = "Tabs";
// The three tab buttons, in the order liked, favourites, subscriptions; each marks the chosen
// tab with its child "Image".
inline constexpr const char* ShowLikedVideo = "ShowLikedVideo";
inline constexpr const char* ShowCollectedVideo = "ShowCollectedVideo";
inline constexpr const char* ShowMySubscriptions = "ShowMySubscriptions";
inline constexpr const char* TabMark = "Image";
// The two lists' scroll areas and their contents.
inline constexpr const char* VideoList = "VideoList";
inline constexpr const char* VideoContainer = "VideoContainer";
inline constexpr const char* UserList = "UserList";
inline constexpr const char* UserContainer = "UserContainer";
inline constexpr const char* Loading = "Loading";
inline constexpr const char* EmptyImage = "EmptyImage";
inline constexpr const char* EmptySubscription = "EmptySubscription";
inline constexpr const char* Templates = "Templates";
inline constexpr const char* VideoTemplate = "VideoTemplate";
inline constexpr const char* UserTemplate = "UserTemplate";
// Paths inside one video row: the cover (the row's button), the like count over it, the title.
inline constexpr const char* VideoImage = "Image";
inline constexpr const char* VideoLikedCount = "Image/Image/LikedCount";
inline constexpr const char* VideoTitle = "Title";
// Paths inside one creator row: the round picture, the name, the unsubscribe button.
inline constexpr const char* UserImage = "Image";
inline constexpr const char* UserAvatar = "Image/Image";
inline constexpr const char* UserName = "Name";
inline constexpr const char* UnsubscribeHolder = "GameObject";
inline constexpr const char* Unsubscribe = "GameObject/Button";

}  // namespace myvideos::MyVideoNames

namespace myvideos::MyVideoTexts {

inline constexpr const char* Title = "我的视频";
inline constexpr const char* Liked = "我的喜欢";
inline constexpr const char* Collected = "我的收藏";
inline constexpr const char* Subscriptions = "我的关注";
inline constexpr const char* NoVideos = "这里还没有视频";
inline constexpr const char* NoSubscriptions = "还没有关注任何人";
inline constexpr const char* Unsubscribe = "取消关注";
inline constexpr const char* Unsubscribed = "取关成功";

}  // namespace myvideos::MyVideoTexts
