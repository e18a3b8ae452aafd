#pragma once
// A flower the renderer draws from a few numbers: petals around a heart, closed into a bud at
// Openness 0 and spread wide at 1. Whoever animates the bloom changes Openness over time; the
// drawing follows the node's transform, so Radius is in the node's own units.

#include "engine/Color.h"
#include "engine/Component.h"

namespace engine {

class Blossom : public Component {
public:
    static constexpr std::uint32_t KindBit = ComponentKind::Blossom;
    using KindFamily = Blossom;
    Blossom() { AddKind(KindBit); }

    // 0: a closed bud; 1: fully open. Kept within [0, 1].
    float Openness() const { return _openness; }
    void SetOpenness(float openness) { _openness = openness < 0 ? 0 : (openness > 1 ? 1 : openness); }
    int PetalCount() const { return _petals; }
    void SetPetalCount(int count) { _petals = count < 3 ? 3 : (count > 16 ? 16 : count); }
    // The open flower's radius to the petal tips, in the node's units.
    float Radius() const { return _radius; }
    void SetRadius(float radius) { _radius = radius > 0 ? radius : 0; }
    Color PetalColor() const { return _petal; }
    void SetPetalColor(Color color) { _petal = color; }
    // The bud's colour, which the petals leave as they open.
    Color BudColor() const { return _bud; }
    void SetBudColor(Color color) { _bud = color; }
    Color HeartColor() const { return _heart; }
    void SetHeartColor(Color color) { _heart = color; }
    std::string TypeName() const override { return "Blossom"; }

private:
    float _openness = 0;
    int _petals = 6;
    float _radius = 1;
    Color _petal = Color::Rgb(255, 120, 170);
    Color _bud = Color::Rgb(90, 170, 90);
    Color _heart = Color::Rgb(255, 214, 64);
};

}  // namespace engine
