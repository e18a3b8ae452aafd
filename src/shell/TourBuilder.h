#pragma once
// Lays out a guided tour over a screen: a dimming layer "Tour" with the TipController, and for each
// step a card "Info<N>" with its text and the buttons to move on ("上一步" from the second step,
// "下一步", and "我知道了" on the last step, which runs the finishing action and closes the tour).
// The practice screen's tour texts are in PracticeSteps' order.

#include <string>
#include <vector>

namespace engine {
class Node;
}

namespace shell {

class TipController;

class TourBuilder {
public:
    struct Step {
        engine::Node* Element = nullptr;  // highlighted; null for a step with text only
        std::string Text;
    };
    // Builds the tour as the last child of `parent` (so it draws above the screen's elements).
    static TipController& Build(engine::Node& parent, const std::vector<Step>& steps);
    // The practice screen's tour texts: delay, reference video, layout and mirroring, recording.
    static std::vector<std::string> PracticeTexts();
};

}  // namespace shell
