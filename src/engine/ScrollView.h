#pragma once
// A scroll list: the Content node moves inside the Viewport node (which clips) as the user drags,
// with inertia after release and an elastic pull past the ends that springs back. Dragging is true
// between drag begin and drag end (pull-to-refresh controls read it). NormalizedPosition is 0..1
// per axis: x 0 = left end, y 1 = top end (as the list shows its first rows), values outside 0..1
// while pulled past an end.

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class Node;

enum class ScrollMovement { Unrestricted, Elastic, Clamped };

class ScrollView : public Behaviour {
public:
    Node* Content() const { return _content.Get(); }
    void SetContent(Node* content);
    // The clipping area; the scroll view's own node when unset.
    Node* Viewport() const;
    void SetViewport(Node* viewport);

    bool Horizontal() const { return _horizontal; }
    void SetHorizontal(bool horizontal) { _horizontal = horizontal; }
    bool Vertical() const { return _vertical; }
    void SetVertical(bool vertical) { _vertical = vertical; }
    ScrollMovement MovementType() const { return _movement; }
    void SetMovementType(ScrollMovement movement) { _movement = movement; }
    bool Inertia() const { return _inertia; }
    void SetInertia(bool inertia) { _inertia = inertia; }
    // Fraction of velocity kept per second.
    float DecelerationRate() const { return _decelerationRate; }
    void SetDecelerationRate(float rate) { _decelerationRate = rate; }
    // Seconds the elastic spring takes to bring the content back (roughly).
    float Elasticity() const { return _elasticity; }
    void SetElasticity(float elasticity) { _elasticity = elasticity; }
    // Units per wheel step.
    float ScrollSensitivity() const { return _scrollSensitivity; }
    void SetScrollSensitivity(float sensitivity) { _scrollSensitivity = sensitivity; }

    Vec2 NormalizedPosition() const;
    void SetNormalizedPosition(Vec2 position);
    float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
    void SetVerticalNormalizedPosition(float y);
    float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float x);
    // Units per second.
    Vec2 Velocity() const { return _velocity; }
    void StopMovement() { _velocity = {}; }

    bool Dragging() const { return _dragging; }
    Event<Vec2> OnValueChanged;  // the normalised position after a move
    Event<> OnBeginDrag;
    Event<> OnEndDrag;

    // The drag handlers, public and virtual so that nested lists can pass a drag on to an outer
    // list (a subclass decides by direction and calls the outer list's handlers).
    virtual void BeginDrag(const PointerEvent& event);
    virtual void Drag(const PointerEvent& event);
    virtual void EndDrag(const PointerEvent& event);

    PointerEventMask PointerEvents() const override;
    void OnPointerEvent(PointerEvent& event) override;
    void Awake() override;
    void OnDisable() override;
    void Update() override;
    void RemapReferences(const CloneMap& map) override;
    std::string TypeName() const override { return "ScrollView"; }

private:
    // How far the content's rect lies outside the viewport's (0 when within), in content units.
    Vec2 Overshoot(Vec2 contentPosition) const;
    void MoveContentTo(Vec2 position);
    float UnitsPerPixel() const;

    Weak<Node> _content;
    Weak<Node> _viewport;
    bool _horizontal = false;
    bool _vertical = true;
    ScrollMovement _movement = ScrollMovement::Elastic;
    bool _inertia = true;
    float _decelerationRate = 0.135f;
    float _elasticity = 0.1f;
    float _scrollSensitivity = 30;
    bool _dragging = false;
    // Set when switched off during a drag: the next drag step starts the drag afresh from there.
    bool _reanchor = false;
    int _dragPointer = -1;
    Vec2 _velocity;
    Vec2 _dragStartContent;
    Vec2 _dragStartPointer;
    Vec2 _lastDragPosition;
};

}  // namespace engine
