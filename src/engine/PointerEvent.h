#pragma once
// What the event system tells a component about one pointer (a finger or the mouse): the kind of
// event, where it happened in display pixels, and how far it moved since the last report.

#include <cstdint>

#include "engine/Math.h"

namespace engine {

class Node;

enum class PointerEventKind : std::uint8_t {
    Enter,      // the pointer came over the node
    Exit,       // the pointer left the node, or lifted (touch screens have no hover)
    Down,       // pressed over the node
    Up,         // released; sent to the node that got Down
    Click,      // released over the node that got Down, without a drag to another handler
    BeginDrag,  // moved past the drag threshold while pressed
    Drag,       // each move while dragging
    EndDrag,    // released after dragging
    Move,       // any move over the node, pressed or not
    Scroll,     // mouse wheel over the node
};
constexpr int PointerEventKindCount = 10;

using PointerEventMask = std::uint32_t;
constexpr PointerEventMask MaskOf(PointerEventKind kind) { return 1u << static_cast<unsigned>(kind); }
template <class... Kinds>
constexpr PointerEventMask MaskOf(PointerEventKind first, Kinds... rest) {
    return MaskOf(first) | MaskOf(rest...);
}

struct PointerEvent {
    PointerEventKind Kind = PointerEventKind::Move;
    int PointerId = 0;
    Vec2 Position;       // display pixels, y down
    Vec2 Delta;          // display pixels moved since the previous report of this pointer
    Vec2 PressPosition;  // where the pointer went down
    Vec2 ScrollDelta;    // wheel steps (Scroll only); positive y: turned away from the user (shows what lies above)
    Node* Target = nullptr;     // the node whose component receives this event
    Node* HitNode = nullptr;    // the topmost node under the pointer (may be a child of Target)
    Node* PressNode = nullptr;  // the node that received Down
    bool Dragging = false;
    int ClickCount = 0;
    // A handler sets this to take the event: the remaining components of the same node do not
    // receive it.
    bool Used = false;
};

}  // namespace engine
