/*
 * Keeps node names as string constants, so that the code that builds a node and the code that
 * looks it up share one spelling. The three namespaces keep apart names that occur in more than
 * one place, such as "Page" and "LoadingPanel". The compiler can't check a name written out as a
 * literal elsewhere, so a changed value has to be changed there too.
 */
#pragma once
// The node names of the video picker "SelectVideo" and of the link-import page "DownloadPage",
// which the controllers, scripts and tests find them by.

namespace library::SelectVideoNames {

inline constexpr const char* Page = "Page";
inline constexpr const char* IndexBtn = "IndexBtn";
inline constexpr const char* MineBtn = "MineBtn";
inline constexpr const char* AddVideoBtn = "AddVideoBtn";
inline constexpr const char* MusicModeBtn = "MusicModeBtn";
inline constexpr const char* DownloadPageBtn = "DownloadPageBtn";
inline constexpr const char* Scroll = "Scroll";
inline constexpr const char* Content = "Content";
inline constexpr const char* Grid = "Grid";
inline constexpr const char* ContainerLeft = "ContainerLeft";
inline constexpr const char* ContainerRight = "ContainerRight";
inline constexpr const char* EmptyImage = "EmptyImage";
inline constexpr const char* LoadingPanel = "LoadingPanel";
inline constexpr const char* AddVideoTip = "AddVideoTip";
// The value differs from the constant's name: the node is called "ConfirmBtn", and a search for
// "ConfirmAddVideoTip" would not find it.
inline constexpr const char* ConfirmAddVideoTip = "ConfirmBtn";
inline constexpr const char* Templates = "Templates";
inline constexpr const char* ImageTemplate = "ImageTemplate";
// The folder selector this version leaves empty.
inline constexpr const char* FolderSelectorPanel = "FolderSelectorPanel";
inline constexpr const char* FolderSelectorContainer = "FolderSelectorContainer";
inline constexpr const char* SimpleItemTemplate = "SimpleItemTemplate";
inline constexpr const char* FilderName = "FilderName";
inline constexpr const char* AddFolderBtn = "AddFolderBtn";
inline constexpr const char* FolderSprite = "FolderSprite";

}  // namespace library::SelectVideoNames

namespace library::VideoItemNames {

inline constexpr const char* Image = "Image";
inline constexpr const char* VideoLength = "VideoLength";
// The same value as TitleText, so the name alone does not tell the two nodes apart.
inline constexpr const char* VideoLengthText = "Text";
inline constexpr const char* Menu = "Menu";
inline constexpr const char* Remove = "Remove";
inline constexpr const char* Edit = "Edit";
inline constexpr const char* Move = "Move";
inline constexpr const char* Title = "Title";
inline constexpr const char* TitleText = "Text";

}  // namespace library::VideoItemNames

namespace library::DownloadPageNames {

// Not the complete list of the page's nodes: "Scroll", "Content", "CoverRow" and "Buttons", among
// others, are named by literals in DownloadPageScreen.
inline constexpr const char* Page = "Page";
inline constexpr const char* Import = "Import";
// The value begins with a small letter, unlike the constant; the same holds for the two progress
// texts below.
inline constexpr const char* InputField = "inputField";
inline constexpr const char* DownloadBtn = "DownloadBtn";
inline constexpr const char* DownloadProgress = "downloadProgress";
inline constexpr const char* Phone = "Phone";
inline constexpr const char* PickedCoverImage = "PickedCoverImage";
inline constexpr const char* PickVideoBtn = "PickVideoBtn";
inline constexpr const char* UploadVideoBtn = "UploadVideoBtn";
inline constexpr const char* UploadProgress = "uploadProgress";
inline constexpr const char* LoadingPanel = "LoadingPanel";

}  // namespace library::DownloadPageNames
