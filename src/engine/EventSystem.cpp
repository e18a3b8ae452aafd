/*
 * Turns queued device input into pointer events for nodes, edits for the focused text field and a
 * per-frame list of touches. The queueing calls only store entries; ProcessInput takes them in
 * arrival order, and handlers run from there. A press records which nodes own the press, the click
 * and the drag, and later moves and the release go by that record. Handlers may destroy nodes, so
 * these owners are kept as Weak references and fetched again before use. Touch records are aged at
 * the start of ProcessInput and then updated by the same presses, moves and releases.
 */
#include "engine/EventSystem.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Canvas.h"
#include "engine/CanvasGroup.h"
#include "engine/DrawList.h"
#include "engine/Graphic.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RectMask.h"

namespace engine {
namespace {

// A node that wants any one of these can own a drag.
constexpr PointerEventMask DragKinds =
    MaskOf(PointerEventKind::BeginDrag, PointerEventKind::Drag, PointerEventKind::EndDrag);

// Collects the hit nodes of one canvas in tree (drawing) order.
void CollectHits(const Node& node, Vec2 point, std::vector<Node*>& hits) {
    if (!node.ActiveInHierarchy()) return;
    constexpr std::uint32_t special = ComponentKind::Graphic | ComponentKind::CanvasGroup | ComponentKind::RectMask;
    // Nothing on such a node can be hit, can block or can mask, so only its children matter.
    if (!(node.ComponentKinds() & special)) {
        for (const auto& child : node.Children()) CollectHits(*child, point, hits);
        return;
    }
    bool masks = false;
    for (const auto& c : node.Components()) {
        if (!c->Enabled()) continue;
        if (c->Kinds() & ComponentKind::CanvasGroup) {
            // This returns before any graphic is looked at, so the group takes its own node out of
            // hit testing as well as its whole subtree, whatever the order of the components.
            if (!static_cast<const CanvasGroup*>(c.get())->BlocksRaycasts()) return;
        } else if (c->Kinds() & ComponentKind::RectMask) {
            masks = true;
        }
    }
    bool inside = false;
    bool insideKnown = false;
    for (const auto& c : node.Components()) {
        if (!(c->Kinds() & ComponentKind::Graphic)) continue;
        const auto* graphic = static_cast<const Graphic*>(c.get());
        if (!graphic->Enabled() || !graphic->RaycastTarget()) continue;
        // The test uses the node's rect, which its graphics share, so the first raycast target
        // settles it and the node is recorded at most once.
        inside = node.ContainsWorldPoint(point);
        insideKnown = true;
        if (inside) hits.push_back(const_cast<Node*>(&node));
        break;
    }
    // Descendants of a mask are not visible outside its rect and so cannot be hit there. The
    // containment test is repeated only when no graphic has made it already.
    if (masks) {
        if (!insideKnown) inside = node.ContainsWorldPoint(point);
        if (!inside) return;
    }
    // Without a mask the children are tested even if the point missed this node, because they may
    // reach beyond its rect.
    for (const auto& child : node.Children()) CollectHits(*child, point, hits);
}

}  // namespace

EventSystem::EventSystem(App& app) : _app(app) {}

EventSystem::~EventSystem() = default;

// --- Queueing ---------------------------------------------------------------------------------

void EventSystem::PointerDown(int pointerId, Vec2 position) {
    // Like the other queueing calls, this sends nothing itself; the entry waits for the next
    // ProcessInput.
    Queued q;
    q.type = Queued::Type::Down;
    q.pointerId = pointerId;
    q.position = position;
    _queue.push_back(std::move(q));
}
void EventSystem::PointerMove(int pointerId, Vec2 position) {
    Queued q;
    q.type = Queued::Type::Move;
    q.pointerId = pointerId;
    q.position = position;
    _queue.push_back(std::move(q));
}
void EventSystem::PointerUp(int pointerId, Vec2 position) {
    Queued q;
    q.type = Queued::Type::Up;
    q.pointerId = pointerId;
    q.position = position;
    _queue.push_back(std::move(q));
}
// A cancel carries no position; ProcessInput uses the pointer's last known one.
void EventSystem::PointerCancel(int pointerId) {
    Queued q;
    q.type = Queued::Type::Cancel;
    q.pointerId = pointerId;
    _queue.push_back(std::move(q));
}
void EventSystem::Scroll(Vec2 position, Vec2 steps) {
    Queued q;
    q.type = Queued::Type::Scroll;
    q.position = position;
    q.steps = steps;
    _queue.push_back(std::move(q));
}
void EventSystem::TextInput(std::string utf8) {
    Queued q;
    q.type = Queued::Type::Text;
    q.text = std::move(utf8);
    _queue.push_back(std::move(q));
}
void EventSystem::TextComposition(std::string utf8, int cursor) {
    Queued q;
    q.type = Queued::Type::Composition;
    q.text = std::move(utf8);
    q.cursor = cursor;
    _queue.push_back(std::move(q));
}
void EventSystem::KeyDown(Key key) {
    Queued q;
    q.type = Queued::Type::Key;
    q.key = key;
    _queue.push_back(std::move(q));
}

void EventSystem::FileDropped(std::string path) {
    Queued q;
    // The path travels in the entry's text field, which typed text and compositions also use.
    q.type = Queued::Type::Drop;
    q.text = std::move(path);
    _queue.push_back(std::move(q));
}

// --- Hit testing ------------------------------------------------------------------------------

std::vector<Node*> EventSystem::HitTestAll(Vec2 displayPoint) const {
    std::vector<Node*> all;
    const auto canvases = DrawList::CanvasesInDrawOrder(_app);
    // Hits come back in drawing order, so both the canvases and the hits within each are reversed
    // to put the topmost node first. A panel with a button on it is collected as panel, button and
    // returned as button, panel.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        std::vector<Node*> hits;
        CollectHits((*it)->GetNode(), displayPoint, hits);
        all.insert(all.end(), hits.rbegin(), hits.rend());
    }
    return all;
}

Node* EventSystem::HitTest(Vec2 displayPoint) const {
    const auto canvases = DrawList::CanvasesInDrawOrder(_app);
    std::vector<Node*> hits;
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        hits.clear();
        CollectHits((*it)->GetNode(), displayPoint, hits);
        // The last node drawn is on top, and a hit in an upper canvas hides the canvases below, so
        // they are not searched.
        if (!hits.empty()) return hits.back();
    }
    return nullptr;
}

// --- Routing ----------------------------------------------------------------------------------

Node* EventSystem::FindHandler(Node* start, PointerEventKind kind) const {
    const PointerEventMask mask = MaskOf(kind);
    // The search starts at the node itself and the nearest match wins: a hit on a label inside a
    // button that wants clicks returns the button. A null start gives null.
    for (Node* n = start; n; n = n->Parent()) {
        if (n->PointerEventsWanted() & mask) return n;
    }
    return nullptr;
}

// Delivers one event to the components of one node and does not climb to the parents. The event is
// a copy, so marking it Used stops the remaining components of this node but does not affect later
// sends made from the caller's event.
void EventSystem::Send(Node* target, PointerEventKind kind, PointerEvent event) {
    if (!target || !target->ActiveInHierarchy()) return;
    event.Kind = kind;
    event.Target = target;
    const PointerEventMask mask = MaskOf(kind);
    Weak<Node> alive(target);
    // Components may be added or removed by a handler: walk by index and re-check the node.
    for (std::size_t i = 0; alive && !event.Used && i < target->Components().size(); ++i) {
        Component* c = target->Components()[i].get();
        if (!c->Enabled() || !(c->PointerEvents() & mask)) continue;
        // Handlers are screen code: one that throws is logged and the input step goes on.
        try {
            c->OnPointerEvent(event);
        } catch (const std::exception& e) {
            Log::Error("Pointer handler " + c->TypeName() + " on '" + (alive ? target->Path() : std::string("?")) +
                       "' failed: " + e.what());
        }
    }
}

// A pointer gets its state the first time an event names it; ProcessInput drops the state again
// once the pointer is idle.
EventSystem::PointerState& EventSystem::StateOf(int pointerId) {
    for (auto& p : _pointers) {
        if (p.id == pointerId) return p;
    }
    _pointers.push_back(PointerState{});
    _pointers.back().id = pointerId;
    return _pointers.back();
}

// PressNode comes from the state as it is now, so callers that change the press handler afterwards
// must set the field again.
PointerEvent EventSystem::MakeEvent(const PointerState& state, Vec2 position, Vec2 delta) const {
    PointerEvent e;
    e.PointerId = state.id;
    e.Position = position;
    e.Delta = delta;
    e.PressPosition = state.pressPosition;
    e.PressNode = state.pressHandler.Get();
    e.Dragging = state.dragging;
    e.ClickCount = 1;
    return e;
}

// Compares the chain from the hit node up to its root with the nodes entered before. When the
// pointer goes from button A to its sibling B on panel P, A gets Exit, B gets Enter and P gets
// neither. A null hit exits all of them.
void EventSystem::UpdateHover(PointerState& state, Node* hit, PointerEvent& base) {
    std::vector<Node*> chain;
    for (Node* n = hit; n; n = n->Parent()) chain.push_back(n);
    // Exit the nodes no longer under the pointer, innermost first.
    auto entered = state.entered;
    for (auto& weak : entered) {
        Node* n = weak.Get();
        if (!n) continue;
        if (std::find(chain.begin(), chain.end(), n) == chain.end()) {
            if (n->PointerEventsWanted() & MaskOf(PointerEventKind::Exit)) Send(n, PointerEventKind::Exit, base);
        }
    }
    // Enter the new ones, outermost first.
    std::vector<Weak<Node>> now;
    std::vector<Weak<Node>> chainWeak(chain.begin(), chain.end());
    for (auto it = chainWeak.rbegin(); it != chainWeak.rend(); ++it) {
        Node* n = it->Get();
        if (!n) continue;
        const bool was = std::any_of(entered.begin(), entered.end(), [&](const Weak<Node>& w) { return w.Get() == n; });
        if (!was && (n->PointerEventsWanted() & MaskOf(PointerEventKind::Enter))) Send(n, PointerEventKind::Enter, base);
    }
    // Nodes are remembered whether or not they want hover events, innermost first, which gives the
    // order of the exits next time. Those destroyed meanwhile are left out.
    for (auto& w : chainWeak) {
        if (w) now.push_back(w);
    }
    state.entered = std::move(now);
    state.hovered = Weak<Node>(hit);
}

void EventSystem::ExitAll(PointerState& state, PointerEvent& base) {
    // The list is taken out of the state first, so the state already shows nothing entered while
    // the Exit handlers run.
    auto entered = std::move(state.entered);
    state.entered.clear();
    for (auto& weak : entered) {
        Node* n = weak.Get();
        if (n && (n->PointerEventsWanted() & MaskOf(PointerEventKind::Exit))) Send(n, PointerEventKind::Exit, base);
    }
    state.hovered.Reset();
}

void EventSystem::HandleDown(PointerState& state, Vec2 position) {
    // A second press without a release ends the first one as cancelled, so its owners get Up and
    // EndDrag but no Click.
    if (state.pressed) HandleUp(state, state.position, true);
    state.pressed = true;
    state.position = position;
    state.pressPosition = position;
    state.dragging = false;
    // The touch is published before any handler runs, so handlers of this press can already find
    // it.
    TouchDown(state.id, position);

    Node* hit = HitTest(position);
    PointerEvent base = MakeEvent(state, position, {});
    base.HitNode = hit;
    Weak<Node> hitWeak(hit);
    UpdateHover(state, hit, base);
    // Hover handlers may have destroyed the node, in which case the press goes on with no hit.
    hit = hitWeak.Get();

    // A press outside the focused field ends its edit.
    if (InputField* focused = _focused.Get()) {
        const Node& fieldNode = focused->GetNode();
        // A press on the field's node or on one of its descendants keeps the focus; a press on
        // nothing at all ends it.
        if (!hit || (hit != &fieldNode && !hit->IsChildOf(fieldNode))) SetFocus(nullptr);
        hit = hitWeak.Get();
    }

    Node* downHandler = FindHandler(hit, PointerEventKind::Down);
    Node* clickHandler = FindHandler(hit, PointerEventKind::Click);
    Node* dragHandler = nullptr;
    for (Node* n = hit; n; n = n->Parent()) {
        // FindHandler looks for a single kind, while here a node that wants only one of the drag
        // kinds must be found too.
        if (n->PointerEventsWanted() & DragKinds) {
            dragHandler = n;
            break;
        }
    }
    // A control that wants Click but not Down still becomes the pressed node, so events can name
    // it as PressNode.
    state.pressHandler = Weak<Node>(downHandler ? downHandler : clickHandler);
    state.clickHandler = Weak<Node>(clickHandler);
    state.dragHandler = Weak<Node>(dragHandler);
    state.eligibleForClick = true;
    // The event was built before the press handler was chosen, so the field is filled in now.
    base.PressNode = state.pressHandler.Get();
    if (downHandler) Send(downHandler, PointerEventKind::Down, base);
}

void EventSystem::HandleMove(PointerState& state, Vec2 position) {
    // The step is measured from the last known position, so it must be taken before that position
    // is overwritten.
    const Vec2 delta = position - state.position;
    state.position = position;
    if (state.pressed) TouchMove(state.id, position, delta);
    Node* hit = HitTest(position);
    PointerEvent base = MakeEvent(state, position, delta);
    base.HitNode = hit;
    Weak<Node> hitWeak(hit);
    UpdateHover(state, hit, base);
    if (Node* mover = FindHandler(hitWeak.Get(), PointerEventKind::Move)) Send(mover, PointerEventKind::Move, base);

    if (!state.pressed) return;
    Node* dragHandler = state.dragHandler.Get();
    if (!dragHandler) return;
    if (!state.dragging) {
        // The distance is measured from the press, not from the previous move. With a threshold of
        // 10, a pointer 6 away has not begun a drag and one 12 away has, while small movements
        // back and forth do not add up.
        if ((position - state.pressPosition).Length() < _dragThreshold) return;
        state.dragging = true;
        base.Dragging = true;
        Send(dragHandler, PointerEventKind::BeginDrag, base);
        Node* press = state.pressHandler.Get();
        // When one node owns both the press and the drag it keeps the press, so a release over it
        // can still click.
        if (press && press != state.dragHandler.Get()) {
            // The drag belongs to another handler: the pressed control lets go and will not click.
            Send(press, PointerEventKind::Up, base);
            state.eligibleForClick = false;
            state.pressHandler.Reset();
        }
    }
    base.Dragging = true;
    // The press handler may have been let go just above, so the event's copy is refreshed.
    base.PressNode = state.pressHandler.Get();
    // The move that begins a drag sends both BeginDrag and Drag, and this Drag carries only the
    // last step, not the whole way from the press. The handler is fetched again because BeginDrag
    // may have destroyed it.
    if (Node* drag = state.dragHandler.Get()) Send(drag, PointerEventKind::Drag, base);
}

void EventSystem::HandleUp(PointerState& state, Vec2 position, bool cancelled) {
    // A release without a press does nothing, which also covers an Up that arrives after a cancel.
    if (!state.pressed) return;
    const Vec2 delta = position - state.position;
    state.position = position;
    // A cancelled press has no node under it, so no click target can be found either.
    Node* hit = cancelled ? nullptr : HitTest(position);
    PointerEvent base = MakeEvent(state, position, delta);
    base.HitNode = hit;
    Weak<Node> hitWeak(hit);
    Node* clickTarget = FindHandler(hit, PointerEventKind::Click);
    // The target is looked up before Up is sent, and held weakly because the Up handler may
    // destroy it.
    Weak<Node> clickWeak(clickTarget);

    if (Node* press = state.pressHandler.Get()) Send(press, PointerEventKind::Up, base);
    if (!cancelled && state.eligibleForClick) {
        Node* click = state.clickHandler.Get();
        // Press and release must lead to the same click handler. Pressing a button's label and
        // releasing on its icon clicks the button; releasing on a neighbouring button clicks
        // neither.
        if (click && click == clickWeak.Get()) Send(click, PointerEventKind::Click, base);
    }
    // A cancelled drag gets its EndDrag too, so a handler can put back what it moved.
    if (state.dragging) {
        if (Node* drag = state.dragHandler.Get()) Send(drag, PointerEventKind::EndDrag, base);
    }
    state.pressed = false;
    state.dragging = false;
    state.pressHandler.Reset();
    state.clickHandler.Reset();
    state.dragHandler.Reset();
    // The touch ends after the handlers have run, so during Up, Click and EndDrag it is still
    // listed as held.
    TouchUp(state.id, position, cancelled);
    // After a release the pointer counts as over nothing until its next move or press enters nodes
    // again.
    ExitAll(state, base);
}

// --- Touches with phases -------------------------------------------------------------------------

void EventSystem::BeginFrameTouches() {
    // What ended last frame has been seen; a tap from within one frame reports its end now.
    std::erase_if(_touchRecords, [](const TouchRecord& r) {
        return !r.pressed && !r.endDeferred;
    });
    for (auto& r : _touchRecords) {
        r.touch.DeltaThisFrame = {};
        // A press and release within one frame show as Began in that frame and as the end phase in
        // the next, and the record is removed in the one after.
        if (r.endDeferred) {
            r.endDeferred = false;
            r.touch.Phase = r.endPhase;
        } else {
            // A held touch starts the frame as Stationary; a move during the frame changes it to
            // Moved.
            r.touch.Phase = TouchPhase::Stationary;
        }
    }
    PublishTouches();
}

void EventSystem::TouchDown(int pointerId, Vec2 position) {
    TouchRecord record;
    record.touch = Touch{pointerId, position, position, {}, TouchPhase::Began};
    _touchRecords.push_back(record);
    PublishTouches();
}

void EventSystem::TouchMove(int pointerId, Vec2 position, Vec2 delta) {
    for (auto& r : _touchRecords) {
        // After a tap and a new press in one frame, two records share the pointer id. Only the one
        // still pressed may follow the move.
        if (r.touch.PointerId != pointerId || !r.pressed) continue;
        r.touch.Position = position;
        r.touch.DeltaThisFrame += delta;
        // Began lasts for the whole frame even if the pointer also moves; the position and delta
        // are still updated.
        if (r.touch.Phase != TouchPhase::Began) r.touch.Phase = TouchPhase::Moved;
    }
    PublishTouches();
}

void EventSystem::TouchUp(int pointerId, Vec2 position, bool cancelled) {
    for (auto& r : _touchRecords) {
        if (r.touch.PointerId != pointerId || !r.pressed) continue;
        r.pressed = false;
        // The last step is added before the position is replaced: a touch at x 10 released at x 14
        // gains 4.
        r.touch.DeltaThisFrame += position - r.touch.Position;
        r.touch.Position = position;
        const TouchPhase end = cancelled ? TouchPhase::Canceled : TouchPhase::Ended;
        // Code that looks once per frame has not seen Began yet, so the end is put off to the next
        // frame. A touch that began in an earlier frame ends at once.
        if (r.touch.Phase == TouchPhase::Began) {
            r.endDeferred = true;
            r.endPhase = end;
        } else {
            r.touch.Phase = end;
        }
    }
    PublishTouches();
}

// Rebuilds both lists from the records: one has the touches still held, the other also has those
// that ended or were tapped within this frame.
void EventSystem::PublishTouches() {
    _touches.clear();
    _frameTouches.clear();
    for (const auto& r : _touchRecords) {
        if (r.pressed) _touches.push_back(r.touch);
        _frameTouches.push_back(r.touch);
    }
}

void EventSystem::HandleScroll(Vec2 position, Vec2 steps) {
    Node* hit = HitTest(position);
    Node* handler = FindHandler(hit, PointerEventKind::Scroll);
    if (!handler) return;
    PointerEvent e;
    e.Position = position;
    e.ScrollDelta = steps;
    e.HitNode = hit;
    Send(handler, PointerEventKind::Scroll, e);
}

void EventSystem::SetFocus(InputField* field) {
    InputField* current = _focused.Get();
    // Setting the field that already has the focus must not end and restart its edit.
    if (current == field) return;
    // The new owner is stored before either field is told, so code that runs from those calls sees
    // the focus already moved. The old field is told first.
    _focused = Weak<InputField>(field);
    if (current) current->SetFocusedState(false);
    if (field) field->SetFocusedState(true);
}

void EventSystem::ProcessInput() {
    _backPressed = false;
    // This must come before the queue is handled, or it would overwrite the phases and deltas of
    // this frame's input.
    BeginFrameTouches();
    // The queue is taken out before the loop, so input that a handler queues waits for the next
    // call instead of changing the list being walked.
    auto queue = std::move(_queue);
    _queue.clear();
    for (auto& q : queue) {
        switch (q.type) {
            case Queued::Type::Down: HandleDown(StateOf(q.pointerId), q.position); break;
            case Queued::Type::Move: HandleMove(StateOf(q.pointerId), q.position); break;
            case Queued::Type::Up: HandleUp(StateOf(q.pointerId), q.position, false); break;
            case Queued::Type::Cancel: {
                PointerState& state = StateOf(q.pointerId);
                HandleUp(state, state.position, true);
                PointerEvent base = MakeEvent(state, state.position, {});
                // HandleUp returns early for a pointer that is not pressed, so the hover is ended
                // here. For a pressed one the list is already empty and this sends nothing.
                ExitAll(state, base);
                break;
            }
            case Queued::Type::Scroll:
                HandleScroll(q.position, q.steps);
                break;
            case Queued::Type::Text:
                // Text is dropped when no field has the focus.
                if (InputField* field = _focused.Get()) field->InsertText(q.text);
                break;
            case Queued::Type::Composition:
                if (InputField* field = _focused.Get()) field->SetComposition(q.text, q.cursor);
                break;
            case Queued::Type::Drop:
                OnFileDropped.Invoke(q.text);
                break;
            case Queued::Type::Key:
                switch (q.key) {
                    case Key::Back:
                        // The flag stays set until the next ProcessInput, for code that asks
                        // rather than listens to OnBack.
                        _backPressed = true;
                        OnBack.Invoke();
                        break;
                    case Key::Enter:
                        if (InputField* field = _focused.Get()) field->Enter();
                        break;
                    case Key::Backspace:
                        if (InputField* field = _focused.Get()) field->Backspace();
                        break;
                    case Key::Delete:
                        if (InputField* field = _focused.Get()) field->Delete();
                        break;
                    case Key::Left:
                        if (InputField* field = _focused.Get()) field->MoveCaret(-1);
                        break;
                    case Key::Right:
                        if (InputField* field = _focused.Get()) field->MoveCaret(1);
                        break;
                    case Key::Home:
                        if (InputField* field = _focused.Get()) field->MoveCaretToStart();
                        break;
                    case Key::End:
                        if (InputField* field = _focused.Get()) field->MoveCaretToEnd();
                        break;
                }
                break;
        }
    }
    // Pointers that are neither pressed nor hovering anything are forgotten.
    std::erase_if(_pointers, [](const PointerState& p) { return !p.pressed && p.entered.empty(); });
}

// Forgets queued input, pointers and touches without sending Up, EndDrag or Exit to the nodes
// involved. A focused field is told, because the focus is cleared through SetFocus.
void EventSystem::Reset() {
    _queue.clear();
    _pointers.clear();
    _touches.clear();
    _frameTouches.clear();
    _touchRecords.clear();
    SetFocus(nullptr);
}

}  // namespace engine
