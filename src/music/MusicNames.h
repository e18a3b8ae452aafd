#pragma once
// The node names and the words of the music picker "SelectAudio", in one place so that the
// screen, its controller, scripts and tests spell them alike.

namespace music::MusicNames {

inline constexpr const char* Page = "Page";
inline constexpr const char* Scroll = "Scroll";
// The list's content, one row per music file of the library.
inline constexpr const char* Container = "Container";
inline constexpr const char* ItemTemplate = "ItemTemplate";
inline constexpr const char* Item = "Item";
inline constexpr const char* Loading = "Loading";
inline constexpr const char* PickAudio = "PickAudio";
inline constexpr const char* Templates = "Templates";
// Inside one row: the row's text, under its button.
inline constexpr const char* ItemText = "Text";

}  // namespace music::MusicNames

namespace music::MusicTexts {

inline constexpr const char* Title = "选择音乐";
inline constexpr const char* AddMusic = "添加音乐";
inline constexpr const char* SampleName = "示例音乐(Bad guy)";
inline constexpr const char* Loading = "正在准备示例音乐…";

// Material icon font code points this screen uses beyond the kit's.
inline constexpr const char* MusicNoteIcon = "\uE405";
inline constexpr const char* AddIcon = "\uE145";

}  // namespace music::MusicTexts
