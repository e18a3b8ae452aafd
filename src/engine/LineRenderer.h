#pragma once
// A polyline drawn through its points with a width and a colour. Points are in the node's own
// coordinates, or in world coordinates when UseWorldSpace is set.

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class LineRenderer : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::LineRenderer;
    using KindFamily = LineRenderer;
    LineRenderer() { AddKind(KindBit); }
    const std::vector<Vec2>& Points() const { return _points; }
    void SetPoints(std::vector<Vec2> points) { _points = std::move(points); }
    std::size_t PositionCount() const { return _points.size(); }
    void SetPositionCount(std::size_t count) { _points.resize(count); }
    void SetPosition(std::size_t index, Vec2 point) {
        if (index < _points.size()) _points[index] = point;
    }
    float Width() const { return _width; }
    void SetWidth(float width) { _width = width; }
    Color GetColor() const { return _color; }
    void SetColor(Color color) { _color = color; }
    bool UseWorldSpace() const { return _useWorldSpace; }
    void SetUseWorldSpace(bool world) { _useWorldSpace = world; }
    std::string TypeName() const override { return "LineRenderer"; }

private:
    std::vector<Vec2> _points;
    float _width = 2;
    Color _color = Color::White();
    bool _useWorldSpace = false;
};

}  // namespace engine
