#pragma once
// The layout of the feedback form "Feedback": the title bar with its back button, a line asking
// for the feedback, the text area of several lines and the send button under it.

namespace engine {
class Scene;
}

namespace account {

class FeedbackScreen {
public:
    static void Build(engine::Scene& scene);
};

}  // namespace account
