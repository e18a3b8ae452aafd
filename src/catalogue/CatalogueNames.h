#pragma once
// The node names of the home screen "Home" and the category browser "Search", and the paths inside
// one video card and one short-video item, as the controllers, scripts and tests find them.

namespace catalogue::CatalogueNames {

// Both screens.
inline constexpr const char* Page = "Page";
inline constexpr const char* List = "List";
inline constexpr const char* SearchContainer = "SearchContainer";
inline constexpr const char* ListHeader = "ListHeader";
inline constexpr const char* CategoryContainer = "CategoryContainer";
inline constexpr const char* Loading = "Loading";
inline constexpr const char* EmptyImage = "EmptyImage";
inline constexpr const char* UIRefreshControl = "UIRefreshControl";
inline constexpr const char* Templates = "Templates";
inline constexpr const char* SearchItem = "SearchItem";
// A category button's chosen mark.
inline constexpr const char* CategoryImage = "Image";

// "Home": the strip of short videos and its item.
inline constexpr const char* ShortPanelTemplate = "ShortPanelTemplate";
inline constexpr const char* ShortImageTemplate = "ShortImageTemplate";
inline constexpr const char* StripContent = "Scroll View/Viewport/Content";
inline constexpr const char* StripScroll = "Scroll View/Viewport";
inline constexpr const char* ShortImage = "Image";
inline constexpr const char* ShortTitle = "Image/Title";

// "Search": the bar's button, the all-categories panel and its button.
inline constexpr const char* CategoryItem = "categoryItem";
inline constexpr const char* CategoryTemplate = "CategoryTemplate";
inline constexpr const char* CategorySelectPanel = "CategorySelectPanel";
inline constexpr const char* MoreCategoryContainer = "MoreCategoryContainer";
inline constexpr const char* MoreCategories = "MoreCategories";
inline constexpr const char* ClosePanel = "ClosePanel";
inline constexpr const char* CategoryText = "Text";

// Paths inside one card.
inline constexpr const char* CardCover = "Mask/Image";
inline constexpr const char* CardLength = "Mask/Image/VideoLengthWrapper/VideoLength";
inline constexpr const char* CardTitle = "Title";
inline constexpr const char* CardUser = "InfoContainer/User";
inline constexpr const char* CardUserImage = "InfoContainer/User/UserImage";
inline constexpr const char* CardUserImageImage = "InfoContainer/User/UserImage/Image";
inline constexpr const char* CardUserName = "InfoContainer/User/UserName";
inline constexpr const char* CardLike = "InfoContainer/Like/Image";
inline constexpr const char* CardLikeIcon = "InfoContainer/Like/Image/Icon";
inline constexpr const char* CardLikeCount = "InfoContainer/Like/LikeCount";
inline constexpr const char* CardCollect = "InfoContainer/Collect/Image";
inline constexpr const char* CardCollectIcon = "InfoContainer/Collect/Image/Icon";
inline constexpr const char* CardCollectCount = "InfoContainer/Collect/CollectCount";
inline constexpr const char* CardCommentCount = "InfoContainer/Comments/CommentCount";

}  // namespace catalogue::CatalogueNames
