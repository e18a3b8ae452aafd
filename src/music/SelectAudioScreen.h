#pragma once
// The layout of the music picker "SelectAudio": a top bar with the way back, the library's rows
// (a music icon, the name, a play icon) in a scrolling column, a loading overlay over the column
// only, and the add-music button at the foot.

namespace engine {
class Scene;
}

namespace music {

class SelectAudioScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace music
