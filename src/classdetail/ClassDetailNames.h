#pragma once
// The node names and the words of the class detail page and the creator page, in one place so
// that the screens, their controllers, scripts and tests spell them alike. The element names are
// the ones the screens' behaviour refers to, kept letter for letter.

namespace classdetail::ClassDetailNames {

// "ClassDetails": the cover with the video's length over it, the texts, the toggles, the creator's
// block with its parts, the comment box, the comment list and the start button.
inline constexpr const char* Scroll = "Scroll";
inline constexpr const char* Content = "Content";
inline constexpr const char* Cover = "Cover";
inline constexpr const char* Image = "Image";
inline constexpr const char* VideoLenthText = "VideoLenthText";
inline constexpr const char* Name = "Name";
inline constexpr const char* Description = "Description";
inline constexpr const char* Details = "Details";
inline constexpr const char* Actions = "Actions";
inline constexpr const char* Like = "Like";
inline constexpr const char* LikeCount = "LikeCount";
inline constexpr const char* Collect = "Collect";
inline constexpr const char* CollectCount = "CollectCount";
inline constexpr const char* AddToList = "AddToList";
inline constexpr const char* InMyListImage = "InMyListImage";
inline constexpr const char* InMyList = "InMyList";
inline constexpr const char* NotInMyList = "NotInMyList";
inline constexpr const char* UserInfo = "UserInfo";
// Paths inside UserInfo.
inline constexpr const char* UserInfoName = "Name";
inline constexpr const char* UserInfoImage = "Image";
inline constexpr const char* UserInfoAvatar = "Image/Image";
inline constexpr const char* SubscribeHolder = "GameObject";
inline constexpr const char* SubscribeButton = "GameObject/Button";
inline constexpr const char* SubscribeLabel = "GameObject/Button/Text";
inline constexpr const char* CommentBox = "CommentBox";
inline constexpr const char* Message = "Message";
inline constexpr const char* SubmitMessage = "SubmitMessage";
inline constexpr const char* CommentsCountText = "CommentsCountText";
inline constexpr const char* CommentsContainer = "CommentsContainer";
inline constexpr const char* CommentTemplate = "CommentTemplate";
inline constexpr const char* StartWorkout = "StartWorkout";
inline constexpr const char* Templates = "Templates";
// Paths inside one comment row.
inline constexpr const char* CommentAvatar = "Image/Image";
inline constexpr const char* CommentName = "Panel/UserInfo/Name";
inline constexpr const char* CommentTime = "Panel/UserInfo/Time";
inline constexpr const char* CommentMessage = "Panel/Message";

// "UserPage": the header with the picture, the name and the four counts, the two buttons, the
// video cards, the loading overlay and the message panel.
inline constexpr const char* UserImage = "UserImage";
inline constexpr const char* UserName = "UserName";
inline constexpr const char* LikedCount = "LikedCount";
inline constexpr const char* FansCount = "FansCount";
inline constexpr const char* SubscriptionCount = "SubscriptionCount";
inline constexpr const char* VideoCount = "VideoCount";
inline constexpr const char* SubscribeBtn = "SubscribeBtn";
inline constexpr const char* ShowFeedbackPanel = "ShowFeedbackPanel";
inline constexpr const char* VideoContainer = "VideoContainer";
inline constexpr const char* VideoTemplate = "VideoTemplate";
inline constexpr const char* VideoRow = "VideoRow";
inline constexpr const char* LoadingPanel = "LoadingPanel";
inline constexpr const char* FeedbackPanel = "FeedbackPanel";
inline constexpr const char* FeedbackInput = "FeedbackInput";
inline constexpr const char* CloseFeedbackPanel = "CloseFeedbackPanel";
inline constexpr const char* SubmitFeedbackPanel = "SubmitFeedbackPanel";
// Paths inside one video card.
inline constexpr const char* CardImage = "Image";
inline constexpr const char* CardLikedCount = "Image/Image/LikedCount";
inline constexpr const char* CardTitle = "Title";

}  // namespace classdetail::ClassDetailNames

namespace classdetail::ClassDetailTexts {

inline constexpr const char* DetailTitle = "课程详情";
inline constexpr const char* UserPageTitle = "个人主页";
inline constexpr const char* SignInFirst = "请先登录";
inline constexpr const char* Subscribed = "已关注";
inline constexpr const char* NotSubscribed = "关注";
inline constexpr const char* SubscribedToast = "关注成功";
inline constexpr const char* UnsubscribedToast = "取关成功";
inline constexpr const char* AddedToList = "添加到我的列表";
inline constexpr const char* RemovedFromList = "从我的列表移除";
// The my-list button's caption in its two states.
inline constexpr const char* InMyListCaption = "已在我的列表";
inline constexpr const char* NotInMyListCaption = "加入我的列表";
inline constexpr const char* StartWorkout = "开始训练";
inline constexpr const char* CommentPlaceholder = "写下你的评论…";
inline constexpr const char* Send = "发送";
// The comment heading before any comment was posted here, and after: "全部评论(3)".
inline constexpr const char* CommentsHeading = "评论 · 发表后可查看全部评论";
inline constexpr const char* CommentsCountPrefix = "全部评论(";
inline constexpr const char* CommentsCountSuffix = ")";
// The creator page.
inline constexpr const char* LikedCaption = "获赞";
inline constexpr const char* FansCaption = "粉丝";
inline constexpr const char* SubscriptionCaption = "关注";
inline constexpr const char* VideoCaption = "作品";
inline constexpr const char* SendMessage = "私信";
inline constexpr const char* FeedbackTitle = "发私信";
inline constexpr const char* FeedbackPlaceholder = "想对TA说点什么…";
inline constexpr const char* Sent = "发送成功！";
inline constexpr const char* Videos = "TA的作品";

}  // namespace classdetail::ClassDetailTexts
