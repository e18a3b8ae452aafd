#pragma once
// The layout of the thread screen "MessageDetail", built with the kit beside its controller: the
// top bar with its back button, the scrolling thread, the hidden templates of the two kinds of
// bubble and of the new-replies marker, and the reply box with its send button.

namespace engine {
class Scene;
}

namespace community {

class MessageDetailScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace community
