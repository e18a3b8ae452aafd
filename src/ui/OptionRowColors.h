#pragma once
// The two looks of an option row: the selected option dark with white text, the others white with
// black text (RGBA, components 0..1).

#include "engine/Math.h"

namespace ui {

struct OptionRowColors {
    static constexpr engine::Color SelectedBackground{28 / 255.0f, 28 / 255.0f, 30 / 255.0f, 1};
    static constexpr engine::Color SelectedText{1, 1, 1, 1};
    static constexpr engine::Color NormalBackground{1, 1, 1, 1};
    static constexpr engine::Color NormalText{0, 0, 0, 1};
};

}  // namespace ui
