#pragma once
// Makes the video picker "SelectVideo" (the "练习" tab, with its refresh when the tab is shown
// again) and the link-import page "DownloadPage" loadable by name. Called after the shell has
// registered its placeholders, which these replace.

namespace engine {
class SceneManager;
}

namespace library {

void RegisterScenes(engine::SceneManager& scenes);

}  // namespace library
