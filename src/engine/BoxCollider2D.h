#pragma once
// A rectangle collider centred on the node's pivot (plus offset).

#include "engine/Collider2D.h"

namespace engine {

class BoxCollider2D : public Collider2D {
public:
    Vec2 Size() const { return _size; }
    void SetSize(Vec2 size) { _size = size; }
    std::string TypeName() const override { return "BoxCollider2D"; }

protected:
    std::optional<LocalHit> RaycastLocal(Vec2 origin, Vec2 direction, float maxT) const override;
    bool ContainsLocal(Vec2 point) const override;

private:
    Vec2 _size{1, 1};
};

}  // namespace engine
