/*
 * Sets up one audio node in the survivors' scene and plays it on request. The node's name is the
 * only link between the two methods: Play searches for it each time and holds no pointer, so the
 * order of calls matters only for whether a sound is heard.
 */
#include "shell/ClickSound.h"

#include "engine/App.h"
#include "engine/AudioPlayer.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "shell/ClickWav.h"

namespace shell {

engine::Node& ClickSound::Install(engine::App& app, const std::string& wavPath) {
    engine::Scene& survivors = app.Scenes().Survivors();
    // A repeated call returns the node as it is and ignores its own wavPath.
    if (engine::Node* existing = survivors.FindRoot("click")) return *existing;
    engine::Node& node = survivors.CreateRoot("click");
    auto& player = node.AddComponent<engine::AudioPlayer>();
    engine::AudioClip clip;
    clip.Name = "click";
    clip.Length = ClickWav::LengthSeconds;
    if (auto written = ClickWav::Ensure(wavPath); written) {
        clip.Path = wavPath;
    } else {
        engine::Log::Error("Click sound: " + written.Error());
    }
    player.SetClip(clip);
    return node;
}

void ClickSound::Play() {
    engine::App* app = engine::App::TryCurrent();
    if (!app) return;
    engine::Node* click = app->Scenes().FindNode("click");
    if (!click) return;
    if (auto* player = click->GetComponent<engine::AudioPlayer>()) player->Play();
}

}  // namespace shell
