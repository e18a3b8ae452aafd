/*
 * Runs the layout pass at once, doing nothing without a node.
 */
#include "engine/HVLayoutGroup.h"

#include "engine/LayoutPass.h"
#include "engine/Node.h"

namespace engine {

void HVLayoutGroup::RebuildImmediately() {
    if (HasNode()) LayoutPass::RebuildSubtree(GetNode());
}

}  // namespace engine
