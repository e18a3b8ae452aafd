#include "music/SimpleItem.h"

#include <utility>

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/CloneMap.h"
#include "engine/Node.h"
#include "engine/Text.h"

namespace music {

void SimpleItem::Init(std::any item, const std::string& text, ClickHandler click) {
    _item = std::move(item);
    _click = std::move(click);
    if (engine::Text* shown = Text.Get()) shown->SetContent(text);
    // The row's own button calls Click. It is wired here, on the copy, because a listener added to
    // the template would be copied along and call the template's row.
    if (!_wired) {
        if (auto* button = GetNode().GetComponent<engine::Button>()) {
            button->OnClick.AddListener(engine::Bind(this, &SimpleItem::Click));
            _wired = true;
        }
    }
}

void SimpleItem::Click() {
    if (_click) _click(_item);
}

void SimpleItem::RemapReferences(const engine::CloneMap& map) { map.Remap(Text); }

}  // namespace music
