#include "remote/RTCSelectItem.h"

#include "engine/Button.h"
#include "engine/Node.h"

namespace remote {

void RTCSelectItem::Init(const std::string& text, std::function<void()> callback) {
    click = std::move(callback);
    if (auto* label = Text.Get()) label->SetContent(text);
    if (auto* button = GetNode().GetComponent<engine::Button>()) {
        // A row made from the template carries the template's listeners; it answers for itself.
        button->OnClick.RemoveAllListeners();
        engine::Weak<RTCSelectItem> self(this);
        button->OnClick.AddListener([self] {
            if (auto* item = self.Get()) item->Click();
        });
    }
}

void RTCSelectItem::Click() {
    if (click) click();
}

}  // namespace remote
