#pragma once
// The name of every screen in one table, so that a screen is opened, closed and registered under
// the same spelling everywhere. The names are the ones scripts and the saved app state use, kept
// letter for letter.

#include <array>
#include <string_view>

namespace shell::ScreenNames {

// The base screen with the tab bar, and the screens its five tabs show.
inline constexpr std::string_view Layout = "Layout";
inline constexpr std::string_view Home = "Home";
inline constexpr std::string_view Search = "Search";
inline constexpr std::string_view Message = "Message";
inline constexpr std::string_view Profile = "Profile";
inline constexpr std::string_view SelectVideo = "SelectVideo";

// The start page and its two alerts.
inline constexpr std::string_view Index = "Index";
inline constexpr std::string_view Alert = "Alert";
inline constexpr std::string_view NewUserAlert = "NewUserAlert";

// The legal pages: the user agreement and the privacy policy.
inline constexpr std::string_view UserAgreement = "yhxy";
inline constexpr std::string_view PrivacyPolicy = "yszc";

// The practice screens: with a reference video, and with music.
inline constexpr std::string_view DelayCamera = "DelayCamera";
inline constexpr std::string_view DelayCameraAudio = "DelayCameraAudio";

// Screens that other folders build; the shell shows a placeholder under each name until they do.
inline constexpr std::string_view ClassDetails = "ClassDetails";
inline constexpr std::string_view Login = "Login";
inline constexpr std::string_view UserPage = "UserPage";
inline constexpr std::string_view MessageDetail = "MessageDetail";
inline constexpr std::string_view MyVideos = "MyVideos";
inline constexpr std::string_view Feedback = "Feedback";
inline constexpr std::string_view DownloadPage = "DownloadPage";
inline constexpr std::string_view SelectAudio = "SelectAudio";

// The light puzzle: no screen of the navigation opens it (scripts and a developer's long press do),
// so it is not in All.
inline constexpr std::string_view Puzzle = "Puzzle";

// The engine's demo scene; not one of the app's screens, so it is not in All.
inline constexpr std::string_view Demo = "Demo";

// Every screen of the app, in the order the registry has always listed them.
inline constexpr std::array<std::string_view, 21> All = {
    Layout,      Home,         Search,    Message,      Profile,      SelectVideo,   ClassDetails,
    DelayCamera, DelayCameraAudio,        Login,        NewUserAlert, Alert,         UserPage,
    MessageDetail, MyVideos,   Feedback,  DownloadPage, SelectAudio,  UserAgreement, PrivacyPolicy,
    Index,
};

}  // namespace shell::ScreenNames
