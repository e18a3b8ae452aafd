#pragma once
// The feedback form's words and the names of its elements, shared by the screen, its controller,
// scripts and tests. The element names are the ones the form's behaviour refers to.

namespace account::FeedbackNames {

inline constexpr const char* FeedbackInput = "FeedbackInput";
inline constexpr const char* SubmitFeedbackPanel = "SubmitFeedbackPanel";

}  // namespace account::FeedbackNames

namespace account::FeedbackTexts {

inline constexpr const char* Title = "意见反馈";
inline constexpr const char* Prompt = "遇到问题或有建议？告诉我们：";
inline constexpr const char* Placeholder = "请输入反馈内容…";
inline constexpr const char* Send = "提交";
// Toasts.
inline constexpr const char* Empty = "请输入反馈内容";
inline constexpr const char* Sent = "发送成功！";
inline constexpr const char* SignInFirst = "请先登录";
// When the service gave no words of its own (the network failed on the way).
inline constexpr const char* Failed = "发送失败，请稍后再试";

// The most characters a feedback may have; the service takes up to 8000 bytes, which this many
// characters of three bytes each stay under.
inline constexpr int MaxCharacters = 2000;

}  // namespace account::FeedbackTexts
