#pragma once
// The music screen's level meter: a row of bars that scrolls the music's loudness from right to
// left, a new bar every twentieth of a second, so it moves with the music while it plays and lies
// flat (every bar at its resting height) once the music pauses, ends or is muted.
//
// The bars are the meter node's children, made by Build; Source is asked once per step.

#include <array>
#include <functional>
#include <string>

#include "engine/Behaviour.h"

namespace engine {
class Node;
}

namespace practice {

class LevelMeter : public engine::Behaviour {
public:
    static constexpr int BarCount = 24;
    static constexpr double StepSeconds = 0.05;
    static constexpr float BarWidth = 6;
    static constexpr float BarGap = 4;
    static constexpr float RestHeight = 4;
    static constexpr float FullHeight = 56;

    // The loudness now, as RMS in 0..1 of full scale. Empty: the meter rests.
    std::function<float()> Source;

    // Adds a meter node named `name` under `parent`, centred, with its bars.
    static LevelMeter& Build(engine::Node& parent, const char* name);

    // The share of the bar's range that a loudness fills: -60 dB of full scale (and quieter) is
    // none, full scale is all of it, linear in dB between, as ears hear loudness.
    static float Fill(float rms);
    // The bars' fill shares, oldest first.
    const std::array<float, BarCount>& Fills() const { return _fills; }

    void Update() override;
    std::string TypeName() const override { return "LevelMeter"; }

private:
    void Step(float fill);
    void Draw();

    std::array<float, BarCount> _fills{};
    double _sinceStep = 0;
};

}  // namespace practice
