#pragma once
// One mirror of the light puzzle: a straight segment between `start` and `end` in the puzzle's
// world. The mirror's node draws it with its line renderer and lets the ray hit it with its edge
// collider; its two child handles "Start" and "End" sit on the ends, where a touch can grab them.
// After every operation but SetStartPoint the handles, the line's two points and the collider's one
// segment agree with `start` and `end`.

#include <string>

#include "engine/Behaviour.h"
#include "engine/LineRenderer.h"
#include "engine/Vec2d.h"
#include "engine/Weak.h"

namespace engine {
class Node;
}

namespace puzzle {

class MirrorLine : public engine::Behaviour {
public:
    engine::Weak<engine::LineRenderer> lineRenderer;
    engine::Vec2d start;
    engine::Vec2d end;

    void Awake() override;

    // Places a whole mirror (a level's).
    void SetPosition(engine::Vec2d startPosition, engine::Vec2d endPosition);
    // Begins a mirror the player draws: both handles at the first point, no line and no segment yet.
    void SetStartPoint(engine::Vec2d startPosition);
    // Finishes it at the second point.
    void SetSEndPoint(engine::Vec2d endPosition);
    // One step of a drag from `startPosition` to `position` of `obj`, the handle or the mirror the
    // touch grabbed: a handle jumps to the finger, the whole mirror moves by the step.
    void SetPosition(engine::Vec2d startPosition, engine::Vec2d position, const engine::Node& obj);

    std::string TypeName() const override { return "MirrorLine"; }

private:
    void PlaceHandles();
    void ApplySegment();
};

}  // namespace puzzle
