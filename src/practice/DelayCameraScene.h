#pragma once
// The layout of the practice screens "DelayCamera" and "DelayCameraAudio", written in code beside its controller: every
// element the screen's behaviour refers to, by name, for a phone-like display in portrait and
// landscape, and the binding of its controls. RegisterScenes makes the screen loadable by name.

#include <string_view>

#include "practice/PracticeServices.h"

namespace engine {
class Scene;
class SceneManager;
}  // namespace engine

namespace practice {

inline constexpr std::string_view DelayCameraSceneName = "DelayCamera";
inline constexpr std::string_view DelayCameraAudioSceneName = "DelayCameraAudio";

// Builds the screen's nodes into `scene`; `services` must outlive the scene.
void BuildDelayCameraScene(engine::Scene& scene, const PracticeServices& services);
// The music variant: the same layout with DelayCameraAudioController, and the music's title and
// a level meter in the video area.
void BuildDelayCameraAudioScene(engine::Scene& scene, const PracticeServices& services);

// Registers the practice screens with the app's scene manager.
void RegisterScenes(engine::SceneManager& scenes, const PracticeServices& services);

}  // namespace practice
