#include "practice/LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Image.h"
#include "engine/Node.h"

namespace practice {

LevelMeter& LevelMeter::Build(engine::Node& parent, const char* name) {
    engine::Node& meter = parent.AddChild(name);
    meter.SetAnchor({0.5f, 0.5f});
    meter.SetSize({BarCount * BarWidth + (BarCount - 1) * BarGap, FullHeight});
    for (int i = 0; i < BarCount; ++i) {
        engine::Node& bar = meter.AddChild("Bar" + std::to_string(i));
        // Each bar grows from the meter's middle line both ways, like a sound wave's envelope.
        bar.SetAnchor({0, 0.5f});
        bar.SetPivot({0.5f, 0.5f});
        bar.SetPosition({BarWidth * 0.5f + i * (BarWidth + BarGap), 0});
        bar.SetSize({BarWidth, RestHeight});
        auto& image = bar.AddComponent<engine::Image>();
        image.SetColor(engine::Color::Rgb(255, 255, 255, 0.8f));
        image.SetCornerRadius(BarWidth * 0.5f);
        image.SetRaycastTarget(false);
    }
    return meter.AddComponent<LevelMeter>();
}

float LevelMeter::Fill(float rms) {
    if (!(rms > 0)) return 0;
    const float decibels = 20 * std::log10(rms);
    return std::clamp((decibels + 60) / 60, 0.0f, 1.0f);
}

void LevelMeter::Update() {
    // Real time, so the meter keeps the music's pace whatever the app clock does.
    _sinceStep += Time().UnscaledDeltaTime();
    if (_sinceStep < StepSeconds) return;
    // After a long frame the meter catches up by at most a full row (all of it the same reading).
    const int steps = std::min(BarCount, static_cast<int>(_sinceStep / StepSeconds));
    _sinceStep -= steps * StepSeconds;
    if (_sinceStep >= StepSeconds) _sinceStep = 0;
    const float fill = Source ? Fill(Source()) : 0;
    for (int i = 0; i < steps; ++i) Step(fill);
    Draw();
}

void LevelMeter::Step(float fill) {
    std::move(_fills.begin() + 1, _fills.end(), _fills.begin());
    _fills.back() = fill;
}

void LevelMeter::Draw() {
    engine::Node& meter = GetNode();
    for (int i = 0; i < BarCount; ++i)
        if (engine::Node* bar = meter.Child(static_cast<std::size_t>(i)))
            bar->SetSize({BarWidth, RestHeight + _fills[static_cast<std::size_t>(i)] * (FullHeight - RestHeight)});
}

}  // namespace practice
