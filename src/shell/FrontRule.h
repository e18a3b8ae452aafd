#pragma once
// The rule that puts a newly loaded screen in front: when any screen has finished loading, its
// top-level "Canvas" (the sign-in screen's "Login") gets draw order 1. Installed once per app, by
// the tab bar when "Layout" is created; it stays in force for the whole run, also after "Layout"
// is gone, because it lives on a survivor node of its own ("FrontRule").

namespace engine {
class App;
}

namespace shell {

class FrontRule {
public:
    // Installs the rule in `app` unless it is there already.
    static void Install(engine::App& app);
    static bool IsInstalled(const engine::App& app);
};

}  // namespace shell
