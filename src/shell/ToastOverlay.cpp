#include "shell/ToastOverlay.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/CanvasScaler.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "shell/Ui.h"

namespace shell {
namespace {

constexpr float kMaxTextWidth = 280;
constexpr float kPaddingX = 16;
constexpr float kPaddingY = 10;
// Draws above every screen's canvas (screens use 0 and 1).
constexpr int kDrawOrder = 1000;

}  // namespace

ToastOverlay& ToastOverlay::Install(engine::App& app) {
    engine::Scene& survivors = app.Scenes().Survivors();
    if (engine::Node* existing = survivors.FindRoot("Toast")) return existing->Get<ToastOverlay>();

    engine::Node& root = survivors.CreateRoot("Toast");
    root.AddComponent<engine::Canvas>().SetDrawOrder(kDrawOrder);
    root.AddComponent<engine::CanvasScaler>().SetReferenceResolution({375, 812});

    engine::Node& bubble = root.AddChild("Bubble");
    bubble.SetAnchor({0.5f, 1});
    bubble.SetPivot({0.5f, 1});
    bubble.SetPosition({0, -(Style::TabBarHeight + 24)});
    bubble.SetSize({120, 40});
    auto& background = bubble.AddComponent<engine::Image>();
    background.SetColor(engine::Color::Rgb(28, 28, 30, 0.9f));
    background.SetCornerRadius(12);
    background.SetRaycastTarget(false);
    auto& group = bubble.AddComponent<engine::CanvasGroup>();
    group.SetBlocksRaycasts(false);
    group.SetInteractable(false);

    engine::Node& text = Ui::Label(bubble, "Text", "", 14, engine::Color::White(), engine::TextAlignment::MiddleCenter);
    text.StretchToParent(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    bubble.SetActive(false);

    return root.AddComponent<ToastOverlay>();
}

engine::Node* ToastOverlay::Bubble() const {
    return GetNode().Find("Bubble");
}

void ToastOverlay::Enqueue(std::string message, double seconds) {
    _queue.push_back({std::move(message), seconds});
    // Shown in this frame when nothing is on screen, so a script sees it at once.
    if (!_showing && IsAwake()) ShowNext(Time().RealTime());
}

void ToastOverlay::ShowNext(double now) {
    Item item = std::move(_queue.front());
    _queue.pop_front();
    _current = item.message;
    _showing = true;
    _shownAt = now;
    _duration = item.seconds;
    engine::Node* bubble = Bubble();
    if (!bubble) return;
    engine::Node* textNode = bubble->Find("Text");
    auto& text = textNode->Get<engine::Text>();
    text.SetContent(item.message);
    engine::Vec2 size = GetApp()->MeasureText(text, kMaxTextWidth);
    size.x = std::min(size.x, kMaxTextWidth);
    bubble->SetSize({size.x + 2 * kPaddingX, size.y + 2 * kPaddingY});
    bubble->Get<engine::CanvasGroup>().SetAlpha(0);
    bubble->SetActive(true);
}

void ToastOverlay::Hide() {
    _current.clear();
    _showing = false;
    if (engine::Node* bubble = Bubble()) {
        bubble->Find("Text")->Get<engine::Text>().SetContent("");
        bubble->SetActive(false);
    }
}

void ToastOverlay::Update() {
    const double now = Time().RealTime();
    if (_showing && now - _shownAt >= _duration) Hide();
    if (!_showing && !_queue.empty()) ShowNext(now);
    if (!_showing) return;
    const double elapsed = now - _shownAt;
    const double fadeIn = std::clamp(elapsed / FadeSeconds, 0.0, 1.0);
    const double fadeOut = std::clamp((_duration - elapsed) / FadeSeconds, 0.0, 1.0);
    if (engine::Node* bubble = Bubble()) {
        bubble->Get<engine::CanvasGroup>().SetAlpha(static_cast<float>(std::min(fadeIn, fadeOut)));
    }
}

}  // namespace shell
