#pragma once
// The node names of the two message screens, as scripts and tests find them.

namespace community::MessageNames {

// "Message": the filter buttons, each with its chosen look "Active", and the list's parts.
inline constexpr const char* ShowAll = "ShowAll";
inline constexpr const char* ShowAward = "ShowAward";
inline constexpr const char* ShowUnRead = "ShowUnRead";
inline constexpr const char* ShowCustom = "ShowCustom";
inline constexpr const char* Active = "Active";
inline constexpr const char* MessageContainer = "MessageContainer";
inline constexpr const char* MessageTemplate = "MessageTemplate";
inline constexpr const char* EmptyImage = "EmptyImage";
inline constexpr const char* SignInBtn = "SignInBtn";
inline constexpr const char* Loading = "Loading";

// Paths inside one list row.
inline constexpr const char* RowUserImage = "UserInfo/UserImage";
inline constexpr const char* RowUserImageImage = "UserInfo/UserImage/Image";
inline constexpr const char* RowUnRead = "UserInfo/UnRead";
inline constexpr const char* RowUserName = "Info/UserAndTime/UserName";
inline constexpr const char* RowTime = "Info/UserAndTime/Time";
inline constexpr const char* RowMessage = "Info/Message";

// "MessageDetail": the thread's parts, its bubble templates and their paths.
inline constexpr const char* Back = "Back";
inline constexpr const char* ScrollRect = "scrollRect";
inline constexpr const char* Container = "Container";
inline constexpr const char* MyReply = "MyReply";
inline constexpr const char* UserReply = "UserReply";
inline constexpr const char* NewMessageText = "NewMessageText";
inline constexpr const char* Input = "Input";
inline constexpr const char* ReplyBtn = "ReplyBtn";
inline constexpr const char* BubbleContent = "Content";
inline constexpr const char* BubbleImage = "Image";

}  // namespace community::MessageNames
