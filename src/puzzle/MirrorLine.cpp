/*
 * Keeps one mirror's handles, drawn line and collider in step with its two ends. Each operation
 * changes `start` or `end` first and then pushes both out, so those two fields are the truth and
 * the nodes only follow. A drawn mirror needs SetStartPoint before SetSEndPoint.
 */
#include "puzzle/MirrorLine.h"

#include "engine/EdgeCollider2D.h"
#include "engine/Node.h"
#include "puzzle/PuzzleNames.h"

namespace puzzle {

void MirrorLine::Awake() { lineRenderer = GetNode().GetComponent<engine::LineRenderer>(); }

void MirrorLine::SetPosition(engine::Vec2d startPosition, engine::Vec2d endPosition) {
    start = startPosition;
    end = endPosition;
    PlaceHandles();
    lineRenderer = GetNode().GetComponent<engine::LineRenderer>();
    // The line needs its two points before ApplySegment writes to indexes 0 and 1.
    if (auto* line = lineRenderer.Get()) line->SetPositionCount(2);
    ApplySegment();
}

void MirrorLine::SetStartPoint(engine::Vec2d startPosition) {
    start = startPosition;
    if (engine::Node* handle = GetNode().Find(PuzzleNames::Start)) handle->SetPosition(start.ToFloat());
    // `end` itself is not set here; only its handle is moved.
    if (engine::Node* handle = GetNode().Find(PuzzleNames::End)) handle->SetPosition(start.ToFloat());
}

void MirrorLine::SetSEndPoint(engine::Vec2d endPosition) {
    end = endPosition;
    if (engine::Node* handle = GetNode().Find(PuzzleNames::End)) handle->SetPosition(end.ToFloat());
    if (auto* line = lineRenderer.Get()) line->SetPositionCount(2);
    ApplySegment();
}

void MirrorLine::SetPosition(engine::Vec2d startPosition, engine::Vec2d position, const engine::Node& obj) {
    if (obj.Name() == PuzzleNames::Start) start = position;
    if (obj.Name() == PuzzleNames::End) end = position;
    if (obj.Name().starts_with(PuzzleNames::MirrorLinePrefix)) {
        // Dragging from (1, 0) to (1, 3) takes ends (0, 0) and (4, 0) to (0, 3) and (4, 3), so
        // length and angle stay the same.
        const engine::Vec2d step = position - startPosition;
        start = start + step;
        end = end + step;
    }
    PlaceHandles();
    ApplySegment();
}

void MirrorLine::PlaceHandles() {
    if (engine::Node* handle = GetNode().Find(PuzzleNames::Start)) handle->SetPosition(start.ToFloat());
    if (engine::Node* handle = GetNode().Find(PuzzleNames::End)) handle->SetPosition(end.ToFloat());
}

void MirrorLine::ApplySegment() {
    if (auto* line = lineRenderer.Get()) {
        line->SetPosition(0, start.ToFloat());
        line->SetPosition(1, end.ToFloat());
    }
    // The same two points go to line and collider, so the ray reflects where the mirror is seen.
    if (auto* collider = GetNode().GetComponent<engine::EdgeCollider2D>()) collider->SetPoints({start.ToFloat(), end.ToFloat()});
}

}  // namespace puzzle
