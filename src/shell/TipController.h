#pragma once
// A guided tour over a screen: one step at a time, it shows the step's explanation and a copy of
// the highlighted element on the tour's own (dimming) object, so the element stands out; the copy
// takes no taps. The finishing action records that the tour has been seen.

#include <vector>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "shell/Tip.h"

namespace shell {

class TipController : public engine::Behaviour {
public:
    std::vector<Tip> Tips;
    int CurrentIndex = 0;
    engine::Weak<engine::Node> targetObj;
    bool ShowTip = false;

    void Start() override;
    engine::Task RenderTip(float delaySconds);
    void Next();
    void Prev();
    // Finishing action: the tip is no longer needed and practice knows the tour ended.
    void xxx();
    // The last step's button: the finishing action, then the highlight goes and the tour hides.
    void Finish();

    std::string TypeName() const override { return "TipController"; }

private:
    void Step(int delta);
};

}  // namespace shell
