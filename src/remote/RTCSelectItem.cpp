#include "remote/RTCSelectItem.h"

#include "engine/Bind.h"
#include "engine/Button.h"
#include "engine/Node.h"

namespace remote {

void RTCSelectItem::Init(const std::string& text, std::function<void()> callback) {
    click = std::move(callback);
    if (auto* label = Text.Get()) label->SetContent(text);
    if (auto* button = GetNode().GetComponent<engine::Button>()) {
        // A row made from the template carries the template's listeners; it answers for itself.
        button->OnClick.RemoveAllListeners();
        button->OnClick.AddListener(engine::Bind(this, &RTCSelectItem::Click));
    }
}

void RTCSelectItem::Click() {
    if (click) click();
}

}  // namespace remote
