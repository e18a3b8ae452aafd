#pragma once
// The Material Design icons the catalogue screens use beyond the kit's own set (ui::Icons), as
// UTF-8 code points of the icon font.

namespace catalogue::CatalogueIcons {

inline constexpr const char* ArrowDownward = "\uE5DB";
inline constexpr const char* ChatBubble = "\uE0CB";
inline constexpr const char* Apps = "\uE5C3";
inline constexpr const char* Movie = "\uE02C";

}  // namespace catalogue::CatalogueIcons
