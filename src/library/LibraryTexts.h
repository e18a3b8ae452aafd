/*
 * Holds the wording apart from the code that shows it, as constants that all including files
 * share. Most are shown as they stand; the two progress texts have a slot to fill first. The icons
 * at the end are characters for an icon font and not readable text.
 */
#pragma once
// What the video picker and the link-import page say to the user.

namespace library::LibraryTexts {

inline constexpr const char* PickerTitle = "练习";
inline constexpr const char* IndexPage = "推荐";
inline constexpr const char* MinePage = "我的";
inline constexpr const char* AddVideo = "添加视频";
inline constexpr const char* MusicMode = "音乐练习";
inline constexpr const char* ImportLink = "链接导入";
inline constexpr const char* Empty = "还没有练习视频";
inline constexpr const char* MakingCover = "正在添加视频…";
inline constexpr const char* TipTitle = "添加手机里的视频";
inline constexpr const char* TipBody = "从相册选一个视频，它会出现在“我的”列表里，点封面就能对着它练习。";
inline constexpr const char* TipConfirm = "知道了";
inline constexpr const char* LocalVideo = "本地视频";
inline constexpr const char* Remove = "删除";
inline constexpr const char* Edit = "编辑";
inline constexpr const char* Move = "移动";
inline constexpr const char* FolderName = "文件夹名称";
inline constexpr const char* AddFolder = "新建文件夹";

inline constexpr const char* Added = "添加成功！";
inline constexpr const char* Removed = "删除成功！";
inline constexpr const char* AddFailed = "添加失败，请稍后再试";
inline constexpr const char* VideoUnreadable = "无法读取这个视频，请换一个试试";

inline constexpr const char* DownloadTitle = "导入视频";
inline constexpr const char* ImportHeading = "从分享链接导入";
inline constexpr const char* ImportHint = "粘贴短视频的分享文字";
inline constexpr const char* Download = "下载";
// ProgressText puts the percentage in place of {0}, so 0.5 shows as 50%. The text is not used as a
// printf format, so its single "%" needs no doubling.
inline constexpr const char* DownloadProgress = "正在下载中，{0}%";
// Used when either transfer fails, the cover's or the video's.
inline constexpr const char* DownloadFailed = "下载失败，请检查网络后重试";
// Covers four cases: no answer from the parser, or an answer without a cover, with an unusable id
// or without a video.
inline constexpr const char* LinkNotParsed = "无法解析这个链接";
inline constexpr const char* DownloadSaved = "视频已保存";
inline constexpr const char* PhoneHeading = "手机视频";
inline constexpr const char* PickVideo = "添加到我的列表";
inline constexpr const char* UploadVideo = "上传视频";
inline constexpr const char* UploadProgress = "正在上传中，{0}%";
// Shown both for a file that can't be read and for a request that fails.
inline constexpr const char* UploadFailed = "上传失败，请稍后再试";
inline constexpr const char* Uploaded = "上传成功";

}  // namespace library::LibraryTexts

namespace library::LibraryIcons {

// These characters are in Unicode's private use area, so they have a meaning only in a font that
// defines them.
inline constexpr const char* Add = "\uE145";
inline constexpr const char* MusicNote = "\uE405";
inline constexpr const char* Link = "\uE157";
inline constexpr const char* VideoLibrary = "\uE04A";
inline constexpr const char* Upload = "\uE2C6";

}  // namespace library::LibraryIcons
