#include "shell/TourBuilder.h"

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "shell/ShellTexts.h"
#include "shell/TipController.h"
#include "shell/Ui.h"

namespace shell {

std::vector<std::string> TourBuilder::PracticeTexts() {
    return {Texts::TourDelay, Texts::TourVideo, Texts::TourLayout, Texts::TourRecord};
}

TipController& TourBuilder::Build(engine::Node& parent, const std::vector<Step>& steps) {
    engine::Node& tour = Ui::Panel(parent, "Tour", engine::Color(0, 0, 0, 0.5f));
    auto& controller = tour.AddComponent<TipController>();
    engine::Weak<TipController> weak(&controller);
    auto act = [weak](void (TipController::*action)()) {
        return [weak, action]() {
            if (TipController* c = weak.Get()) (c->*action)();
        };
    };
    const int count = static_cast<int>(steps.size());
    for (int i = 0; i < count; ++i) {
        engine::Node& info = tour.AddChild("Info" + std::to_string(i));
        info.SetAnchors({0, 1}, {1, 1});
        info.SetPivot({0.5f, 1});
        info.SetPosition({0, -(Style::TabBarHeight + 16)});
        info.SetSize({-32, 140});
        auto& background = info.AddComponent<engine::Image>();
        background.SetColor(Style::Surface);
        background.SetCornerRadius(12);
        engine::Node& text = Ui::Label(info, "Text", steps[i].Text, 14, Style::PrimaryText, engine::TextAlignment::UpperLeft);
        text.StretchToParent(16, 16, 16, 60);

        const bool last = i == count - 1;
        engine::Node& next = Ui::TextButton(info, last ? "DoneBtn" : "NextBtn", last ? Texts::TourDone : Texts::TourNext,
                                            Style::Selected, engine::Color::White());
        next.SetAnchor({1, 1});
        next.SetPivot({1, 1});
        next.SetPosition({-16, -12});
        next.SetSize({112, 40});
        if (last) {
            engine::Weak<engine::Node> weakTour(&tour);
            next.Get<engine::Button>().OnClick.AddListener([weak, weakTour]() {
                TipController* c = weak.Get();
                if (!c) return;
                c->xxx();
                if (engine::Node* highlight = c->targetObj.Get()) highlight->DestroyImmediate();
                if (engine::Node* node = weakTour.Get()) node->SetActive(false);
            });
        } else {
            next.Get<engine::Button>().OnClick.AddListener(act(&TipController::Next));
        }
        if (i > 0) {
            engine::Node& prev = Ui::TextButton(info, "PrevBtn", Texts::TourPrev, Style::Background, Style::PrimaryText);
            prev.SetAnchor({0, 1});
            prev.SetPivot({0, 1});
            prev.SetPosition({16, -12});
            prev.SetSize({112, 40});
            prev.Get<engine::Button>().OnClick.AddListener(act(&TipController::Prev));
        }
        info.SetActive(false);

        Tip tip;
        tip.UIElement = steps[i].Element;
        tip.TipInfo = &info;
        controller.Tips.push_back(std::move(tip));
    }
    return controller;
}

}  // namespace shell
