#pragma once
// The app's look in one place: the light palette of the catalogue, community and profile screens,
// the dark palette of the practice screens, the sizes of bars and touch targets, the type scale,
// and the Material Design icons drawn as text in the icon font.

#include "engine/Math.h"

namespace ui {

// Light screens: catalogue, community, profile, the shell's pages.
namespace Light {
inline constexpr engine::Color Background = engine::Color::Rgb(247, 247, 250);
inline constexpr engine::Color Surface = engine::Color::Rgb(255, 255, 255);
inline constexpr engine::Color PrimaryText = engine::Color::Rgb(28, 28, 30);
inline constexpr engine::Color SecondaryText = engine::Color::Rgb(110, 110, 118);
inline constexpr engine::Color Divider = engine::Color::Rgb(229, 229, 234);
inline constexpr engine::Color Accent = engine::Color::Rgb(255, 59, 48);
inline constexpr engine::Color Favourite = engine::Color::Rgb(255, 235, 4);
// The selected tab and the filled buttons.
inline constexpr engine::Color Selected = engine::Color::Rgb(28, 28, 30);
}  // namespace Light

// Dark screens: the practice screens, where the pictures must stand out.
namespace Dark {
inline constexpr engine::Color Background = engine::Color::Rgb(0, 0, 0);
// Control bars: readable over any video beneath them.
inline constexpr engine::Color Bar = engine::Color::Rgb(28, 28, 30, 0.8f);
inline constexpr engine::Color Panel = engine::Color::Rgb(28, 28, 30, 0.95f);
inline constexpr engine::Color Text = engine::Color::White();
inline constexpr engine::Color SecondaryText = engine::Color::Rgb(235, 235, 245, 0.6f);
// A control's resting background and the selected segment over it.
inline constexpr engine::Color Control = engine::Color::Rgb(255, 255, 255, 0.08f);
inline constexpr engine::Color Selected = engine::Color::Rgb(255, 255, 255, 0.25f);
// Behind the delay countdown.
inline constexpr engine::Color Disc = engine::Color::Rgb(0, 0, 0, 0.5f);
// Over the screen behind a modal panel.
inline constexpr engine::Color Shade = engine::Color::Rgb(0, 0, 0, 0.5f);
}  // namespace Dark

// Sizes in reference units (the shorter display side is 375).
namespace Size {
inline constexpr float ReferenceWidth = 375;
inline constexpr float ReferenceHeight = 812;
inline constexpr float TopBar = 48;
// The tab bar of "Layout", drawn over the tab screens' lower edge (see ui/TabBarClearance.h).
inline constexpr float TabBar = 56;
// The smallest a finger can hit reliably.
inline constexpr float TouchTarget = 44;
inline constexpr float CornerRadius = 8;
inline constexpr float CardRadius = 12;
inline constexpr float CardPadding = 12;
}  // namespace Size

// The 4-unit spacing grid.
namespace Gap {
inline constexpr float Tiny = 4;
inline constexpr float Small = 8;
inline constexpr float Medium = 12;
inline constexpr float Large = 16;
inline constexpr float Huge = 24;
}  // namespace Gap

namespace FontSize {
inline constexpr float Caption = 12;
inline constexpr float Body = 14;
inline constexpr float ListTitle = 16;
inline constexpr float Title = 18;
inline constexpr float Large = 24;
inline constexpr float Countdown = 64;
inline constexpr float Icon = 24;
inline constexpr float DenseIcon = 20;
}  // namespace FontSize

// Material Design icon code points as UTF-8 for the icon font.
namespace Icons {
inline constexpr const char* Home = "\uE88A";
inline constexpr const char* Category = "\uE574";
inline constexpr const char* FitnessCenter = "\uEB43";
inline constexpr const char* Message = "\uE0C9";
inline constexpr const char* Person = "\uE7FD";
inline constexpr const char* ArrowBack = "\uE5C4";
inline constexpr const char* Close = "\uE5CD";
inline constexpr const char* Autorenew = "\uE863";
inline constexpr const char* Image = "\uE3F4";
inline constexpr const char* PlayCircle = "\uE039";
inline constexpr const char* Inbox = "\uE156";
inline constexpr const char* ChevronRight = "\uE5CC";
inline constexpr const char* VideocamOff = "\uE04C";
inline constexpr const char* Favorite = "\uE87D";
inline constexpr const char* Star = "\uE838";
inline constexpr const char* Subscriptions = "\uE064";
inline constexpr const char* Feedback = "\uE87F";
inline constexpr const char* Description = "\uE873";
inline constexpr const char* VerifiedUser = "\uE8E8";
inline constexpr const char* ExitToApp = "\uE879";
inline constexpr const char* DeleteForever = "\uE92B";
inline constexpr const char* DeleteSweep = "\uE16C";
}  // namespace Icons

}  // namespace ui
