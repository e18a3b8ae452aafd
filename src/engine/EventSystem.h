#pragma once
// Input for one app. The platform queues raw input here (pointers in display pixels, text, keys);
// the app handles the queue in the frame's input step: each pointer is routed to the topmost hit
// node (canvases in draw order, nodes in tree order, rotation, scale and clipping by masked
// viewports respected), and each event goes to the nearest node up from the hit node that wants
// it. Clicks need down and up on the same handler without a drag taken by another handler; drags
// begin once the pointer moved DragThreshold pixels. Touch screens have no hover: when a pointer
// lifts, its nodes get Exit.
//
// Besides the routed events, components that follow fingers themselves read the touches of the
// frame with their phase: a touch is Began in the frame it went down, then Moved or Stationary,
// and Ended (or Canceled) in the frame it lifted, after which it is gone. The mouse's left button
// is a touch like a finger (pointer 0). A touch that goes down and lifts within one frame's input
// is reported Began in that frame and Ended in the next, so a quick tap shows every phase.

#include <deque>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/PointerEvent.h"

namespace engine {

class App;
class InputField;
class Node;

enum class Key { Back, Enter, Backspace, Delete, Left, Right, Home, End };

enum class TouchPhase {
    Began,       // went down during this frame's input step
    Moved,       // pressed, and moved during this frame's input step
    Stationary,  // pressed, and did not move during this frame's input step
    Ended,       // lifted (its last frame in FrameTouches)
    Canceled,    // the platform lost it without a release (its last frame in FrameTouches)
};

struct Touch {
    int PointerId = 0;
    Vec2 Position;       // display pixels
    Vec2 PressPosition;
    Vec2 DeltaThisFrame;
    TouchPhase Phase = TouchPhase::Began;
};

class EventSystem {
public:
    explicit EventSystem(App& app);
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // --- Platform input, queued until the next input step ---
    void PointerDown(int pointerId, Vec2 position);
    void PointerMove(int pointerId, Vec2 position);
    void PointerUp(int pointerId, Vec2 position);
    // The pointer is gone without a release over anything (window lost it): ends drags, no click.
    void PointerCancel(int pointerId);
    void Scroll(Vec2 position, Vec2 steps);
    // Committed text for the focused field.
    void TextInput(std::string utf8);
    // Uncommitted IME text for the focused field (empty clears it).
    void TextComposition(std::string utf8, int cursor);
    void KeyDown(Key key);
    // A file was dropped on the window (its absolute path); handed to OnFileDropped in the input
    // step, in arrival order among the other input.
    void FileDropped(std::string path);

    // --- State for components ---
    // Pointers currently pressed, in the order they went down.
    int TouchCount() const { return static_cast<int>(_touches.size()); }
    const std::vector<Touch>& Touches() const { return _touches; }
    // This frame's touches with their phases, in the order they went down: the pressed ones and
    // those that lifted or were cancelled during this frame's input (or, for a tap within one
    // frame, during the previous one).
    const std::vector<Touch>& FrameTouches() const { return _frameTouches; }
    // The back key went down during this frame's input step.
    bool BackPressedThisFrame() const { return _backPressed; }
    Event<> OnBack;
    // Raised in the input step for each dropped file, with its path as the platform gave it.
    Event<const std::string&> OnFileDropped;

    InputField* FocusedInputField() const { return _focused.Get(); }
    // Focus one field (null clears); the previous one ends its edit.
    void SetFocus(InputField* field);

    float DragThreshold() const { return _dragThreshold; }
    void SetDragThreshold(float pixels) { _dragThreshold = pixels; }

    // The topmost hit node under a display point, or null.
    Node* HitTest(Vec2 displayPoint) const;
    // All hit nodes under the point, topmost first.
    std::vector<Node*> HitTestAll(Vec2 displayPoint) const;
    // Whether a pointer is over any hit node (a raycast-target element of some canvas).
    bool IsOverUi(Vec2 displayPoint) const { return HitTest(displayPoint) != nullptr; }

    // --- Engine internals ---
    void ProcessInput();
    // Forget every pointer and focus (scenes were torn down).
    void Reset();

private:
    struct Queued {
        enum class Type { Down, Move, Up, Cancel, Scroll, Text, Composition, Key, Drop } type = Type::Move;
        int pointerId = 0;
        Vec2 position;
        std::string text;
        int cursor = 0;
        Key key = Key::Back;
        Vec2 steps;
    };
    struct PointerState {
        int id = 0;
        bool pressed = false;
        Vec2 position;
        Vec2 pressPosition;
        Weak<Node> hovered;        // node chain root of the last Enter (the hit node)
        std::vector<Weak<Node>> entered;  // nodes that received Enter and no Exit yet
        Weak<Node> pressHandler;   // receiver of Down
        Weak<Node> clickHandler;   // receiver candidate for Click
        Weak<Node> dragHandler;    // receiver of drag events
        bool dragging = false;
        bool eligibleForClick = false;
        bool known = false;
    };
    PointerState& StateOf(int pointerId);
    void HandleDown(PointerState& state, Vec2 position);
    void HandleMove(PointerState& state, Vec2 position);
    void HandleUp(PointerState& state, Vec2 position, bool cancelled);
    void HandleScroll(Vec2 position, Vec2 steps);
    void UpdateHover(PointerState& state, Node* hit, PointerEvent& base);
    void ExitAll(PointerState& state, PointerEvent& base);
    // The nearest node from `start` upwards with a component wanting `kind`.
    Node* FindHandler(Node* start, PointerEventKind kind) const;
    void Send(Node* target, PointerEventKind kind, PointerEvent event);
    PointerEvent MakeEvent(const PointerState& state, Vec2 position, Vec2 delta) const;
    // Touch records: the frame's touches and when each one's end is reported.
    struct TouchRecord {
        Touch touch;
        bool pressed = true;
        // Lifted in the same input step it went down in: still shown as Began, Ended next frame.
        bool endDeferred = false;
        TouchPhase endPhase = TouchPhase::Ended;
    };
    void BeginFrameTouches();
    void TouchDown(int pointerId, Vec2 position);
    void TouchMove(int pointerId, Vec2 position, Vec2 delta);
    void TouchUp(int pointerId, Vec2 position, bool cancelled);
    void PublishTouches();

    App& _app;
    std::deque<Queued> _queue;
    std::vector<PointerState> _pointers;
    std::vector<Touch> _touches;
    std::vector<Touch> _frameTouches;
    std::vector<TouchRecord> _touchRecords;
    Weak<InputField> _focused;
    bool _backPressed = false;
    float _dragThreshold = 10;
};

}  // namespace engine
