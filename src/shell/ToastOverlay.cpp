/*
 * Shows queued messages one after another in a single reused bubble. Install builds the node tree
 * once among the survivors' roots, Enqueue adds a message and starts it at once when the overlay
 * is idle and awake, and Update drives the rest frame by frame: it ends an expired message, starts
 * the next and sets the fade. The start time and the showing flag link these steps.
 */
#include "shell/ToastOverlay.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "ui/Kit.h"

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
    // The node's name is the lookup key, so it must match the name given to ScreenCanvas below;
    // otherwise each call would build another overlay.
    if (engine::Node* existing = survivors.FindRoot("Toast")) return existing->Get<ToastOverlay>();

    engine::Node& root = ui::ScreenCanvas(survivors, "Toast");
    root.Get<engine::Canvas>().SetDrawOrder(kDrawOrder);
    auto& overlay = root.AddComponent<ToastOverlay>();
    // The bubble sits centred near the bottom, clear of the tab bar.
    ui::MakeBox(root, true, ui::Box{0, {ui::Gap::Large, ui::Gap::Large, 0, ui::Size::TabBar + ui::Gap::Huge},
                                    engine::TextAlignment::LowerCenter});

    engine::Node& bubble = root.AddChild("Bubble");
    ui::Fixed(bubble, 120, 40);
    auto& background = bubble.AddComponent<engine::Image>();
    background.SetColor(engine::Color::Rgb(28, 28, 30, 0.9f));
    background.SetCornerRadius(ui::Size::CardRadius);
    background.SetRaycastTarget(false);
    auto& group = bubble.AddComponent<engine::CanvasGroup>();
    group.SetBlocksRaycasts(false);
    group.SetInteractable(false);

    engine::Text& text = ui::Caption(bubble, "Text", "", {ui::FontSize::Body, engine::Color::White(),
                                                          engine::TextAlignment::MiddleCenter, false,
                                                          engine::TextOverflow::Wrap});
    // The same paddings are added to the measured text in ShowNext, which leaves the text exactly
    // its measured room.
    text.GetNode().StretchToParent(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    bubble.SetActive(false);

    overlay._bubble = &bubble;
    overlay._text = &text;
    return overlay;
}

void ToastOverlay::Enqueue(std::string message, double seconds) {
    // Queued even when idle, because ShowNext takes its message from the front of the queue.
    _queue.push_back({std::move(message), seconds});
    // Shown in this frame when nothing is on screen, so a script sees it at once.
    if (!_showing && IsAwake()) ShowNext(Time().RealTime());
}

// Needs a non-empty queue; both callers make sure of that.
void ToastOverlay::ShowNext(double now) {
    Item item = std::move(_queue.front());
    _queue.pop_front();
    _current = item.message;
    _showing = true;
    _shownAt = now;
    _duration = item.seconds;
    engine::Node* bubble = _bubble.Get();
    engine::Text* text = _text.Get();
    // If the nodes are gone, the message still counts as showing and uses up its duration, so the
    // queue keeps moving.
    if (!bubble || !text) return;
    text->SetContent(item.message);
    // As wide as the message, up to a width where it wraps onto more lines.
    engine::Vec2 size = GetApp()->MeasureText(*text, kMaxTextWidth);
    // A text 100 wide gives a bubble of 100 + 2 * 16 = 132; the widest possible is 280 + 32 = 312.
    size.x = std::min(size.x, kMaxTextWidth);
    ui::Fixed(*bubble, size.x + 2 * kPaddingX, size.y + 2 * kPaddingY);
    // Starts transparent; Update raises the alpha from the elapsed time.
    bubble->Get<engine::CanvasGroup>().SetAlpha(0);
    bubble->SetActive(true);
}

void ToastOverlay::Hide() {
    _current.clear();
    _showing = false;
    if (engine::Text* text = _text.Get()) text->SetContent("");
    if (engine::Node* bubble = _bubble.Get()) bubble->SetActive(false);
}

void ToastOverlay::Update() {
    const double now = Time().RealTime();
    // Hiding comes before the queue check, so the next message starts in the same frame the last
    // one ends.
    if (_showing && now - _shownAt >= _duration) Hide();
    if (!_showing && !_queue.empty()) ShowNext(now);
    if (!_showing) return;
    const double elapsed = now - _shownAt;
    const double fadeIn = std::clamp(elapsed / FadeSeconds, 0.0, 1.0);
    const double fadeOut = std::clamp((_duration - elapsed) / FadeSeconds, 0.0, 1.0);
    if (engine::Node* bubble = _bubble.Get()) {
        // The smaller ramp wins. For a 3.5 s toast, alpha is 0.5 at 0.075 s, 1 from 0.15 s to 3.35
        // s, and 0.5 again at 3.425 s.
        bubble->Get<engine::CanvasGroup>().SetAlpha(static_cast<float>(std::min(fadeIn, fadeOut)));
    }
}

}  // namespace shell
