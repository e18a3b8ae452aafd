#pragma once
// Keeps a long list of fixed-height rows cheap: only rows within one screen of the shown part have
// their insides active, so the layout measures and the renderer draws a few rows, not hundreds. A
// row itself stays active with its height (the list keeps its length); rows the screen makes start
// switched off (Cull) and are switched on here once they come near.
//
//   auto& culling = viewport.AddComponent<RowCulling>();
//   culling.Init(content, 1);   // child 0 is the list's header, always shown

#include <cstddef>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"

namespace catalogue {

class RowCulling : public engine::Behaviour {
public:
    // Rows out of view but near it that are switched on in one frame.
    static constexpr int ReadyPerFrame = 2;

    void Init(engine::Node& content, std::size_t firstRow) {
        _content = &content;
        _firstRow = firstRow;
    }
    // Switches `row`'s insides off (until the next update finds it near the shown part).
    static void Cull(engine::Node& row);
    // Whether `row`'s insides are on.
    static bool IsShown(const engine::Node& row);

    void Update() override;
    void RemapReferences(const engine::CloneMap& map) override;
    std::string TypeName() const override { return "RowCulling"; }

private:
    static void SetShown(engine::Node& row, bool shown);
    engine::Weak<engine::Node> _content;
    std::size_t _firstRow = 0;
};

}  // namespace catalogue
