#pragma once
// The layout of "MyVideos": a top bar with the way back, the three tab buttons (the chosen one
// underlined), and under them either the video list (cover with its like count, title) or the
// creator list (round picture, name, unsubscribe button), each with its empty state; a loading
// overlay over the lists.

namespace engine {
class Scene;
}

namespace myvideos {

class MyVideosScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace myvideos
