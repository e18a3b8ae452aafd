#pragma once
// The rule that puts a newly loaded screen in front: when any screen has finished loading, its
// top-level "Canvas" (the sign-in screen's "Login") gets draw order 1. Installed once per app, by
// the tab bar when "Layout" is created; it stays in force for the whole run, also after "Layout"
// is gone, because it lives on a survivor node of its own ("FrontRule").
//
// Screens of equal draw order stack in load order, except that the tab screens ("Home",
// "Search", "Message", "Profile", "SelectVideo") stack under "Layout" however late they load: a
// tab screen fills the display and the tab bar is drawn over it, while every other screen opened
// later still covers both. The rule does this by stacking each tab screen, when it has loaded, as
// if it had loaded just before "Layout".

#include <string_view>

namespace engine {
class App;
}

namespace shell {

class FrontRule {
public:
    // Installs the rule in `app` unless it is there already.
    static void Install(engine::App& app);
    static bool IsInstalled(const engine::App& app);
    // Whether `screen` is one of the five screens the tab bar shows.
    static bool IsTabScreen(std::string_view screen);
};

}  // namespace shell
