#pragma once
// Small builders for the shell's screen layouts, so every screen follows the app's look: light
// screens, 48-unit top bars, the 56-unit tab bar, body text sizes, and Material Design icons drawn
// as text in the icon font.

#include <functional>
#include <string>
#include <string_view>

#include "engine/Math.h"
#include "engine/Text.h"

namespace engine {
class Button;
class Node;
class Scene;
}

namespace shell {

namespace Style {
inline constexpr engine::Color Background = engine::Color::Rgb(247, 247, 250);
inline constexpr engine::Color Surface = engine::Color::Rgb(255, 255, 255);
inline constexpr engine::Color PrimaryText = engine::Color::Rgb(28, 28, 30);
inline constexpr engine::Color SecondaryText = engine::Color::Rgb(110, 110, 118);
inline constexpr engine::Color Divider = engine::Color::Rgb(229, 229, 234);
inline constexpr engine::Color Accent = engine::Color::Rgb(255, 59, 48);
inline constexpr engine::Color Selected = engine::Color::Rgb(28, 28, 30);
inline constexpr float TopBarHeight = 48;
// Tab screens leave this much free at the bottom so the tab bar of "Layout" stays usable.
inline constexpr float TabBarHeight = 56;
}  // namespace Style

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
}  // namespace Icons

class Ui {
public:
    // A top-level canvas root (named "Canvas" unless told) filling the display, with a scaler for
    // 375 reference units.
    static engine::Node& ScreenCanvas(engine::Scene& scene, std::string name = "Canvas");
    // A child that fills its parent, optionally with a plain colour behind it.
    static engine::Node& Fill(engine::Node& parent, std::string name);
    static engine::Node& Panel(engine::Node& parent, std::string name, engine::Color color);
    static engine::Node& Label(engine::Node& parent, std::string name, std::string text, float size,
                               engine::Color color,
                               engine::TextAlignment alignment = engine::TextAlignment::MiddleLeft);
    static engine::Node& Icon(engine::Node& parent, std::string name, const char* icon, float size,
                              engine::Color color);
    // A button with a background colour and a centred label; the text node is "Text".
    static engine::Node& TextButton(engine::Node& parent, std::string name, std::string label,
                                    engine::Color background, engine::Color textColor);
    // A 48-unit bar at the top with a title and, when `onBack` is set, a back icon button "Back".
    static engine::Node& TopBar(engine::Node& parent, std::string title, std::function<void()> onBack);
    // Places a node: top-left anchored at (x, y) with the given size (pivot top-left).
    static void Place(engine::Node& node, float x, float y, float width, float height);
};

}  // namespace shell
