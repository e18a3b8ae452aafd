/*
 * Turns drags, wheel steps and frame time into positions of the content node. Geometry is measured
 * in the viewport's local space, and Overshoot() gives the correction that brings a proposed
 * content position back within bounds; dragging, wheel, spring and clamp build on it. Pointer
 * handlers move the content during a drag while Update() measures velocity, and after release
 * Update() alone carries on the motion. Each of these paths ends in MoveContentTo(), which holds
 * locked axes still and raises OnValueChanged.
 */
#include "engine/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/App.h"
#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "engine/RectMask.h"

namespace engine {
namespace {

// Transforms all four corners and takes their extremes, so a rotated or mirrored node still yields
// an upright box that encloses it.
Rect BoundsIn(const Node& node, const Affine2D& toSpace) {
    const Rect r = node.LocalRect();
    const Affine2D m = toSpace * node.LocalToWorld();
    const Vec2 corners[4] = {m.Apply({r.Left(), r.Top()}), m.Apply({r.Right(), r.Top()}),
                             m.Apply({r.Right(), r.Bottom()}), m.Apply({r.Left(), r.Bottom()})};
    Vec2 min = corners[0], max = corners[0];
    for (const Vec2& p : corners) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    return Rect::FromMinMax(min, max);
}

// Gives the visible part of a pull past the end, with the sign of the pull. It grows ever more
// slowly and stays below viewSize: with a view of 550, a pull of 1000 shows as 275.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - (1 / ((std::fabs(overStretching) * 0.55f / viewSize) + 1))) * viewSize *
           (overStretching < 0 ? -1.0f : 1.0f);
}

// Critically damped spring step, where e approximates exp(-x). The caller must keep velocity
// between calls. From 100 towards 0 at rest, with smoothTime 0.1 and dt 0.02, x is 0.4, e about
// 0.67 and the result about 93.8.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    const float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float output = target + (change + temp) * e;
    // A step that would cross the target lands on it instead, so the spring does not swing past.
    if ((target - current > 0) == (output > target)) {
        output = target;
        velocity = dt > 0 ? (output - target) / dt : 0;
    }
    return output;
}

// Along one axis: how far the content must move (added to its position) to sit within the view.
float AxisOffset(float contentMin, float contentMax, float viewMin, float viewMax) {
    // Content that fits is aligned to the view's start. Larger content is corrected only when a
    // gap shows: for a view of 0..100, content at 20..320 gives -20 and content at -250..50 gives
    // 50.
    const float contentSize = contentMax - contentMin, viewSize = viewMax - viewMin;
    if (contentSize <= viewSize) return viewMin - contentMin;
    if (contentMin > viewMin) return viewMin - contentMin;
    if (contentMax < viewMax) return viewMax - contentMax;
    return 0;
}

}  // namespace

void ScrollView::SetContent(Node* content) { _content = Weak<Node>(content); }

Node* ScrollView::Viewport() const {
    if (Node* viewport = _viewport.Get()) return viewport;
    return HasNode() ? &GetNode() : nullptr;
}

void ScrollView::SetViewport(Node* viewport) {
    _viewport = Weak<Node>(viewport);
    // Before Awake() no mask is added here, because Awake() masks whichever viewport is set by
    // then.
    if (viewport && IsAwake() && !viewport->GetComponent<RectMask>()) viewport->AddComponent<RectMask>();
}

void ScrollView::Awake() {
    Node* viewport = Viewport();
    if (viewport && !viewport->GetComponent<RectMask>()) viewport->AddComponent<RectMask>();
}

// Tests a hypothetical position without moving the node: the current bounds are shifted by the
// difference. Adding the result to contentPosition brings it within bounds. A locked axis reports
// 0, as does content without a parent.
Vec2 ScrollView::Overshoot(Vec2 contentPosition) const {
    Node* content = _content.Get();
    Node* viewport = Viewport();
    if (!content || !viewport || !content->Parent()) return {};
    const Vec2 saved = content->Position();
    const Vec2 shift = contentPosition - saved;
    const Affine2D toView = viewport->WorldToLocal();
    Rect c = BoundsIn(*content, toView);
    // The content's parent is expected to be the viewport (units match); shift in its units.
    c.x += shift.x;
    c.y += shift.y;
    const Rect v = viewport->LocalRect();
    Vec2 offset;
    if (_horizontal) offset.x = AxisOffset(c.Left(), c.Right(), v.Left(), v.Right());
    if (_vertical) offset.y = AxisOffset(c.Top(), c.Bottom(), v.Top(), v.Bottom());
    return offset;
}

void ScrollView::MoveContentTo(Vec2 position) {
    Node* content = _content.Get();
    if (!content) return;
    Vec2 current = content->Position();
    if (!_horizontal) position.x = current.x;
    if (!_vertical) position.y = current.y;
    // An unchanged position raises no event, so a resting list stays silent although Update()
    // calls this every frame.
    if (position == current) return;
    content->SetPosition(position);
    OnValueChanged.Invoke(NormalizedPosition());
}

Vec2 ScrollView::NormalizedPosition() const {
    Node* content = _content.Get();
    Node* viewport = Viewport();
    if (!content || !viewport) return {0, 1};
    const Rect c = BoundsIn(*content, viewport->WorldToLocal());
    const Rect v = viewport->LocalRect();
    Vec2 n{0, 1};
    const float scrollX = c.width - v.width;
    const float hiddenLeft = v.Left() - c.Left();
    n.x = scrollX > 0 ? hiddenLeft / scrollX : (hiddenLeft > 0 ? 1.0f : 0.0f);
    const float scrollY = c.height - v.height;
    const float hiddenAbove = v.Top() - c.Top();
    // Content 1000 high in a view of 400 can scroll 600; with 150 hidden above, y is 1 - 150/600 =
    // 0.75. When nothing can scroll, the division is avoided and the result is 0 or 1.
    n.y = scrollY > 0 ? 1 - hiddenAbove / scrollY : (hiddenAbove > 0 ? 0.0f : 1.0f);
    return n;
}

void ScrollView::SetNormalizedPosition(Vec2 position) {
    Node* content = _content.Get();
    Node* viewport = Viewport();
    if (!content || !viewport) return;
    const Rect c = BoundsIn(*content, viewport->WorldToLocal());
    const Rect v = viewport->LocalRect();
    Vec2 target = content->Position();
    if (_horizontal) {
        const float scrollX = std::max(0.0f, c.width - v.width);
        // Works out where the content's edge should lie, then moves the content by the difference
        // from where it lies now, so its pivot and anchors do not matter. Content that fits has a
        // scroll range of 0 and goes to the start edge.
        const float wantLeft = v.Left() - position.x * scrollX;
        target.x += wantLeft - c.Left();
    }
    if (_vertical) {
        const float scrollY = std::max(0.0f, c.height - v.height);
        const float wantTop = v.Top() - (1 - position.y) * scrollY;
        target.y += wantTop - c.Top();
    }
    // Leftover inertia would otherwise carry the content away from the requested position.
    _velocity = {};
    MoveContentTo(target);
}

void ScrollView::SetVerticalNormalizedPosition(float y) {
    SetNormalizedPosition({NormalizedPosition().x, y});
}

void ScrollView::SetHorizontalNormalizedPosition(float x) {
    SetNormalizedPosition({x, NormalizedPosition().y});
}

float ScrollView::UnitsPerPixel() const {
    Node* viewport = Viewport();
    if (!viewport) return 1;
    const Vec2 unit = viewport->WorldToLocal().ApplyVector({1, 0});
    return unit.Length();
}

PointerEventMask ScrollView::PointerEvents() const {
    return MaskOf(PointerEventKind::BeginDrag, PointerEventKind::Drag, PointerEventKind::EndDrag,
                  PointerEventKind::Scroll);
}

void ScrollView::OnPointerEvent(PointerEvent& event) {
    switch (event.Kind) {
        case PointerEventKind::BeginDrag: BeginDrag(event); break;
        case PointerEventKind::Drag: Drag(event); break;
        case PointerEventKind::EndDrag: EndDrag(event); break;
        case PointerEventKind::Scroll: {
            Node* content = _content.Get();
            if (!content) break;
            Vec2 step = event.ScrollDelta * _scrollSensitivity;
            if (!_horizontal) step.x = 0;
            if (!_vertical) step.y = 0;
            // Wheel away from the user shows what lies above: the content moves down.
            Vec2 target = content->Position() + Vec2{-step.x, step.y};
            // The wheel stops at the ends in every movement mode, with no elastic pull.
            target += Overshoot(target);
            _velocity = {};
            MoveContentTo(target);
            break;
        }
        default: break;
    }
}

void ScrollView::BeginDrag(const PointerEvent& event) {
    Node* content = _content.Get();
    Node* viewport = Viewport();
    if (!content || !viewport || !IsActiveAndEnabled()) return;
    _dragging = true;
    _dragPointer = event.PointerId;
    _velocity = {};
    _dragStartContent = content->Position();
    // Stored in viewport units, because Drag() adds the pointer's travel straight to the content
    // position.
    _dragStartPointer = viewport->WorldToLocal().Apply(event.Position);
    OnBeginDrag.Invoke();
}

void ScrollView::Drag(const PointerEvent& event) {
    Node* content = _content.Get();
    Node* viewport = Viewport();
    if (!_dragging || !content || !viewport || event.PointerId != _dragPointer) return;
    const Vec2 pointer = viewport->WorldToLocal().Apply(event.Position);
    if (_reanchor) {
        // Switched on again mid-drag (a nested list had taken the steps meanwhile): the drag goes
        // on from where the finger is now instead of jumping by all it moved while switched off.
        _reanchor = false;
        _dragStartContent = content->Position();
        _dragStartPointer = pointer;
    }
    // Computed from the drag's start rather than from the last step, so the elastic resistance is
    // not applied again to an already damped position.
    Vec2 position = _dragStartContent + (pointer - _dragStartPointer);
    const Vec2 offset = Overshoot(position);
    // Position is now clamped to the bounds. Elastic then lets part of the pull back out: an
    // offset of -1000 in a view of 550 ends 275 past the edge. Unrestricted undoes the clamp
    // entirely, and Clamped keeps it.
    position += offset;
    if (_movement == ScrollMovement::Elastic) {
        const Vec2 view = viewport->RectSize();
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.x);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.y);
    } else if (_movement == ScrollMovement::Unrestricted) {
        position -= offset;
    }
    MoveContentTo(position);
}

void ScrollView::OnDisable() {
    if (_dragging) _reanchor = true;
}

void ScrollView::EndDrag(const PointerEvent& event) {
    if (!_dragging || event.PointerId != _dragPointer) return;
    // Velocity is left as measured, so Update() can continue the motion from it.
    _dragging = false;
    _reanchor = false;
    _dragPointer = -1;
    OnEndDrag.Invoke();
}

void ScrollView::Update() {
    Node* content = _content.Get();
    if (!content || !GetApp()) return;
    // Unscaled time keeps lists moving when game time is slowed or paused.
    const float dt = GetApp()->Time().UnscaledDeltaTime();
    const Vec2 position = content->Position();
    if (_dragging) {
        if (_inertia && dt > 0) {
            const Vec2 measured = (position - _lastDragPosition) / dt;
            // Blends the new measurement in gradually to even out jittery pointer steps: at dt
            // 0.02 it weighs 0.2, and from dt 0.1 upwards it replaces the old velocity.
            _velocity = Vec2::Lerp(_velocity, measured, std::min(1.0f, dt * 10));
        }
        _lastDragPosition = position;
        return;
    }
    // Kept current while idle too, so the first measurement of a drag does not include earlier
    // movement.
    _lastDragPosition = position;
    if (dt <= 0) return;
    const Vec2 offset = Overshoot(position);
    Vec2 next = position;
    for (int axis = 0; axis < 2; ++axis) {
        float& p = axis == 0 ? next.x : next.y;
        float& v = axis == 0 ? _velocity.x : _velocity.y;
        const float off = axis == 0 ? offset.x : offset.y;
        // The spring takes precedence over inertia on an axis that is out of bounds, and works
        // with inertia off. It starts from the current velocity, so a fling past the end turns
        // back smoothly.
        if (_movement == ScrollMovement::Elastic && off != 0) {
            p = SmoothDamp(p, p + off, v, _elasticity, dt);
            if (std::fabs(v) < 1) v = 0;
        } else if (_inertia) {
            // The power makes the decay independent of frame rate: at a rate of 0.135, a velocity
            // of 1000 falls to 135 after one second, however many frames that took. Below 1 unit
            // per second it is cut to 0, since the decay alone would only creep towards it.
            v *= std::pow(_decelerationRate, dt);
            if (std::fabs(v) < 1) v = 0;
            p += v * dt;
        } else {
            v = 0;
        }
    }
    if (_movement == ScrollMovement::Clamped) {
        // Checks the proposed position before it is applied, so clamped content is never placed
        // outside, and stops the axis that hit an end.
        const Vec2 clampOffset = Overshoot(next);
        if (clampOffset.x != 0) _velocity.x = 0;
        if (clampOffset.y != 0) _velocity.y = 0;
        next += clampOffset;
    }
    MoveContentTo(next);
}

void ScrollView::RemapReferences(const CloneMap& map) {
    map.Remap(_content);
    map.Remap(_viewport);
}

}  // namespace engine
