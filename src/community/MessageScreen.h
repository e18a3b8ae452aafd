#pragma once
// The layout of the messages tab "Message", built with the kit beside its controller: a top bar,
// the four filter buttons, the scrolling list of thread rows made from a hidden row template, the
// empty state and the loading overlay over the list. Leaves the tab bar of "Layout" free.

namespace engine {
class Scene;
}

namespace community {

class MessageScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace community
