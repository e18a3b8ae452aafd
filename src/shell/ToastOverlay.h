#pragma once
// The desktop's stand-in for the phone's system toasts: a survivor node named "Toast" with its own
// canvas above every screen, showing one message at a time in a dark bubble near the bottom,
// above the tab bar. Messages queue, so two toasts in a row are both shown, each for its whole
// duration (including a short fade in and out). The bubble lets taps through. The first text
// under "Toast" is the message shown right now (empty between toasts), for scripts to check.

#include <deque>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/Text.h"

namespace engine {
class App;
class Node;
}

namespace shell {

class ToastOverlay : public engine::Behaviour {
public:
    static constexpr double LongSeconds = 3.5;
    static constexpr double ShortSeconds = 2.0;
    static constexpr double FadeSeconds = 0.15;

    // The overlay of `app`, made on first use.
    static ToastOverlay& Install(engine::App& app);

    void Enqueue(std::string message, double seconds);
    // The message on screen, or empty.
    bool IsShowing() const { return _showing; }
    const std::string& Current() const { return _current; }
    std::size_t Waiting() const { return _queue.size(); }

    void Update() override;
    std::string TypeName() const override { return "ToastOverlay"; }

private:
    struct Item {
        std::string message;
        double seconds;
    };
    void ShowNext(double now);
    void Hide();

    std::deque<Item> _queue;
    std::string _current;
    bool _showing = false;
    double _shownAt = 0;
    double _duration = 0;
    // The bubble and its message, made with the overlay.
    engine::Weak<engine::Node> _bubble;
    engine::Weak<engine::Text> _text;
};

}  // namespace shell
