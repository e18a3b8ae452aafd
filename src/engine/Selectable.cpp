/*
 * Walks from the control's own node up to the root: one enabled CanvasGroup that is not
 * interactable blocks it, while disabled groups are ignored.
 */
#include "engine/Selectable.h"

#include "engine/CanvasGroup.h"
#include "engine/Node.h"

namespace engine {

bool Selectable::IsInteractable() const {
    if (!_interactable || !IsActiveAndEnabled()) return false;
    for (const Node* n = &GetNode(); n; n = n->Parent()) {
        const auto* group = n->GetComponent<CanvasGroup>();
        if (group && group->Enabled() && !group->Interactable()) return false;
    }
    return true;
}

}  // namespace engine
