#pragma once
// A generic one-line row of a list: it shows a text and remembers the value it stands for, and a
// tap on it hands that value to the list's handler. Rows are copies of a template, so the text
// element it points at is remapped to the copy's own.

#include <any>
#include <functional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Weak.h"

namespace engine {
class Text;
}

namespace music {

class SimpleItem : public engine::Behaviour {
public:
    using ClickHandler = std::function<void(const std::any& item)>;

    // The row's text element (set where the template row is made).
    engine::Weak<engine::Text> Text;

    // Keeps `item` and `click` (which may be empty) and shows `text`.
    void Init(std::any item, const std::string& text, ClickHandler click);
    // For the row's button: calls the handler with the row's value; nothing without a handler.
    void Click();

    const std::any& Item() const { return _item; }

    std::string TypeName() const override { return "SimpleItem"; }
    void RemapReferences(const engine::CloneMap& map) override;

private:
    std::any _item;
    ClickHandler _click;
    bool _wired = false;
};

}  // namespace music
