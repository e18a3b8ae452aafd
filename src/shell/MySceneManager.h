#pragma once
// The switch between the five tab screens: each is loaded on top the first time its tab is chosen
// (with the tab bar's loading overlay shown until it is active) and stays loaded; later choices
// only bring it to the front by the draw order of its "Canvas". A screen shown again may be
// refreshed: the video picker when its refresh flag is set, the profile always. Static members
// only, for the whole run, main thread only.

#include <functional>
#include <map>
#include <string>

#include "engine/Object.h"
#include "engine/SceneManager.h"
#include "engine/Task.h"

namespace engine {
class Canvas;
class Node;
}

namespace shell {

class MySceneManager {
public:
    // The tab screen in front; empty before the first switch completes.
    inline static std::string LastScene;
    // The tab bar's loading overlay; null until the tab bar starts.
    inline static engine::Weak<engine::Node> LoadingPanel;

    // What a tab screen does when it is brought to the front again, given its "Canvas": the
    // screens that own such a refresh ("SelectVideo" rebuilds its page, "Profile" binds the user
    // again) install it when they register. For "SelectVideo" it runs only while
    // Store::IsNeedRefershSelectVideoPage is set.
    using Refresh = std::function<void(engine::Node& canvas)>;
    static void SetRefresh(const std::string& screen, Refresh refresh);

    // The tab switch as a frame task, to be started on the caller's own screen object.
    static engine::Task LoadSceneAsync(std::string name, engine::LoadSceneMode model);

    // The "Canvas" component of a loaded screen, or null.
    static engine::Canvas* CanvasOf(const std::string& screen);

    // Back to the start values (new app run, tests).
    static void Reset();

private:
    inline static std::map<std::string, Refresh> _refreshes;
};

}  // namespace shell
