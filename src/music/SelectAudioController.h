#pragma once
// The music picker "SelectAudio": lists the music library kept in the app data (oldest first),
// starts practice with music when a row is tapped ("DelayCameraAudio" plays the chosen file), and
// adds audio files from the gallery. On the first visit with an empty library it fetches the
// sample track from the sample media host into "Documents" and adds it; until then, and for the
// whole visit when the fetch fails, the loading overlay covers the list (the top bar stays usable).

#include <any>
#include <optional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Weak.h"
#include "service/LocalMp3.h"

namespace engine {
class Node;
class Scene;
enum class LoadSceneMode;
}  // namespace engine

namespace music {

class SelectAudioController : public engine::Behaviour {
public:
    // Set where the layout makes them: the list's content, the hidden row (a SimpleItem with its
    // button), and the overlay shown until the list is built.
    engine::Weak<engine::Node> Container;
    engine::Weak<engine::Node> ItemTemplate;
    engine::Weak<engine::Node> Loading;

    void Awake() override;
    void OnDestroy() override;

    // Rebuilds the rows from the library.
    void BindData();
    // The add-music button: the gallery's chooser for one audio file (signed in only).
    void PickAudio();
    // The top bar's back button.
    void Back();

    // The sample track's local copy: "Documents" + the address without its leading "https:" and
    // without any "/". The in-process service's port is left out, as the picture cache does,
    // since it is new on every start.
    static std::string SampleLocalPath(const std::string& sampleUrl);
    // The rows shown now.
    std::size_t RowCount() const;

    std::string TypeName() const override { return "SelectAudioController"; }

private:
    void AddSample();
    void SampleReady(std::string path);
    void Choose(const std::any& item);
    void Picked(std::optional<std::string> path);
    void SceneLoaded(engine::Scene& scene, engine::LoadSceneMode mode);

    // A practice or sign-in screen asked for and not yet shown: further row taps wait for it.
    bool _opening = false;
    engine::ListenerId _loadedListener = 0;
};

}  // namespace music
