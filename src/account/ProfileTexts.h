#pragma once
// The profile tab's words and the names of its elements, in one place so that the screen, its
// controller, scripts and tests spell them alike. The element names are the ones the screen's
// behaviour refers to, kept letter for letter.

namespace account::ProfileNames {

inline constexpr const char* Name = "Name";
inline constexpr const char* UserImage = "UserImage";
inline constexpr const char* LoginBtn = "LoginBtn";
inline constexpr const char* DefaultUserImage = "DefaultUserImage";
// The rows' buttons carry the names of the operations they run.
inline constexpr const char* GoToMyLiked = "GoToMyLiked";
inline constexpr const char* GoToCollected = "GoToCollected";
inline constexpr const char* GoToSubscription = "GoToSubscription";
inline constexpr const char* GoToFeedback = "GoToFeedback";
inline constexpr const char* GoToYHXY = "GoToYHXY";
inline constexpr const char* GoToYSZC = "GoToYSZC";
inline constexpr const char* Logout = "Logout";
inline constexpr const char* DeleteAccount = "DeleteAccount";
inline constexpr const char* Clean = "Clean";
inline constexpr const char* Version = "Version";
// The deletion's confirmation and its two buttons.
inline constexpr const char* DeleteConfirm = "DeleteConfirm";
inline constexpr const char* Cancel = "Cancel";
inline constexpr const char* Confirm = "Confirm";

}  // namespace account::ProfileNames

namespace account::ProfileTexts {

inline constexpr const char* Title = "我的";
inline constexpr const char* Guest = "访客(Guest)";
inline constexpr const char* SignIn = "登录 / 注册";
inline constexpr const char* GuestHint = "登录后可以收藏视频、关注创作者";
inline constexpr const char* MyLiked = "我的喜欢";
inline constexpr const char* MyCollected = "我的收藏";
inline constexpr const char* MySubscription = "我的关注";
inline constexpr const char* Feedback = "意见反馈";
inline constexpr const char* UserAgreement = "用户协议";
inline constexpr const char* PrivacyPolicy = "隐私政策";
inline constexpr const char* Logout = "退出登录";
inline constexpr const char* DeleteAccount = "注销账号";
inline constexpr const char* Clean = "清除数据";
inline constexpr const char* VersionPrefix = "版本 ";

inline constexpr const char* ConfirmTitle = "确定注销账号吗？";
inline constexpr const char* ConfirmBody = "注销后，账号和它的数据都会从服务中删除，无法恢复。";
inline constexpr const char* ConfirmCancel = "取消";
inline constexpr const char* ConfirmDelete = "注销";

// Toasts.
inline constexpr const char* SignInFirst = "请先登录";
inline constexpr const char* LoggedOut = "退出成功";
inline constexpr const char* NotSignedIn = "您还未登陆";
inline constexpr const char* Deleted = "注销成功";

}  // namespace account::ProfileTexts
