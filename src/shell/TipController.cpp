#include "shell/TipController.h"

#include "engine/Button.h"
#include "engine/LayoutPass.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "service/Store.h"

namespace shell {

void TipController::Start() {
    RunTask(RenderTip(0));
}

engine::Task TipController::RenderTip(float delaySconds) {
    if (delaySconds > 0) co_await engine::Wait::RealSeconds(delaySconds);
    if (CurrentIndex < 0 || CurrentIndex >= static_cast<int>(Tips.size())) {
        engine::Log::Warning("Tour: no step " + std::to_string(CurrentIndex));
        co_return;
    }
    Tip& tip = Tips[CurrentIndex];
    tip.Action.Invoke();
    if (engine::Node* info = tip.TipInfo.Get()) info->SetActive(true);
    engine::Node* element = tip.UIElement.Get();
    if (!element) co_return;

    // The copy starts as a child that exactly covers the element, then moves to the tour's object
    // keeping its place on the screen.
    engine::Node& copy = engine::Instantiate(*element, *element);
    copy.SetAnchors({0, 0}, {1, 1});
    copy.SetPivot(element->Pivot());
    copy.SetSize({0, 0});
    copy.SetPosition({0, 0});
    copy.SetRotation(0);
    copy.SetScale({1, 1});
    copy.SetParent(&GetNode(), true);
    for (engine::Button* button : copy.GetComponentsInChildren<engine::Button>(true)) {
        button->GetNode().RemoveComponent(*button);
    }
    engine::LayoutPass::RebuildSubtree(copy);
    targetObj = &copy;
}

void TipController::Step(int delta) {
    const int next = CurrentIndex + delta;
    if (next < 0 || next >= static_cast<int>(Tips.size())) {
        engine::Log::Warning("Tour: no step " + std::to_string(next));
        return;
    }
    if (engine::Node* info = Tips[CurrentIndex].TipInfo.Get()) info->SetActive(false);
    if (engine::Node* target = targetObj.Get()) target->DestroyImmediate();
    targetObj.Reset();
    CurrentIndex = next;
    RunTask(RenderTip(0));
}

void TipController::Next() {
    Step(1);
}

void TipController::Prev() {
    Step(-1);
}

void TipController::xxx() {
    std::shared_ptr<service::AppData> appData = service::Store::GetAppData();
    appData->NeedShowTip = false;
    service::Store::UpdateAppData(appData);
    service::Store::RedirectFrom = service::RedirectFrom::TipEnd;
}

}  // namespace shell
