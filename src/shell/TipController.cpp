#include "shell/TipController.h"

#include <cmath>

#include "engine/Button.h"
#include "engine/LayoutElement.h"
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

    // The copy is made as a child of the element and then moved to the tour's object, placed on
    // the element's rectangle as the screen shows it (same corners, same turn). The screen is laid
    // out first: on its first frame its boxes have not placed the element yet.
    engine::Node* screenRoot = element;
    while (screenRoot->Parent()) screenRoot = screenRoot->Parent();
    engine::LayoutPass::RebuildSubtree(*screenRoot);
    const auto corners = element->WorldCorners();
    engine::Node& copy = engine::Instantiate(*element, *element);
    engine::Node& tour = GetNode();
    copy.SetParent(&tour, false);
    // The tour may stack its step cards in a box; the copy stays on the element's rectangle.
    auto* copyLayout = copy.GetComponent<engine::LayoutElement>();
    (copyLayout ? *copyLayout : copy.AddComponent<engine::LayoutElement>()).SetIgnoreLayout(true);
    const engine::Affine2D toTour = tour.WorldToLocal();
    const engine::Vec2 topLeft = toTour.Apply(corners[0]);
    const engine::Vec2 topRight = toTour.Apply(corners[1]);
    const engine::Vec2 bottomLeft = toTour.Apply(corners[3]);
    const engine::Vec2 across = topRight - topLeft;
    copy.SetAnchors({0, 0}, {0, 0});
    copy.SetPivot({0, 0});
    copy.SetScale({1, 1});
    copy.SetSize({across.Length(), (bottomLeft - topLeft).Length()});
    copy.SetRotation(static_cast<float>(-std::atan2(across.y, across.x) * 180.0 / 3.14159265358979323846));
    copy.SetPosition(topLeft - tour.LocalRect().Min());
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
    (void)service::Store::UpdateAppData(appData);
    service::Store::RedirectFrom = service::RedirectFrom::TipEnd;
}

void TipController::Finish() {
    xxx();
    if (engine::Node* highlight = targetObj.Get()) highlight->DestroyImmediate();
    targetObj.Reset();
    GetNode().SetActive(false);
}

}  // namespace shell
