#pragma once
// One step of a guided tour: the element to highlight, the explanation shown for it, and what to
// do when the step is shown.

#include "engine/Event.h"
#include "engine/Object.h"

namespace engine {
class Node;
}

namespace shell {

struct Tip {
    engine::Weak<engine::Node> UIElement;
    engine::Weak<engine::Node> TipInfo;
    engine::Event<> Action;
};

}  // namespace shell
