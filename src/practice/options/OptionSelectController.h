#pragma once
// A list element of the settings panel that shows one option list: its rows are its children,
// made from ItemTemplate, and a tap on a row marks that option and reports it. Each Init makes a
// fresh binder (xxx<T>) for the given options.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Assert.h"
#include "engine/CloneMap.h"
#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Object.h"
#include "ui/BindItem.h"
#include "ui/xxx.h"

namespace practice {

using ui::BindItem;
using ui::OptionRowColors;
using ui::xxx;

class OptionSelectController : public engine::Component {
public:
    // The row template (from the screen layout), usually an inactive node outside the list.
    engine::Weak<engine::Node> ItemTemplate;

    OptionSelectController() = default;
    // A copied element keeps the template but not the binder: it shows nothing until its Init.
    OptionSelectController(const OptionSelectController& other) : engine::Component(other), ItemTemplate(other.ItemTemplate) {}

    template <class T>
    void Init(std::vector<BindItem<T>>& items, std::function<void(BindItem<T>&)> onClick) {
        engine::Node* rowTemplate = ItemTemplate.Get();
        ENGINE_ASSERT(rowTemplate, "OptionSelectController::Init: set ItemTemplate (the row template) in the screen layout first");
        auto binder = std::make_shared<xxx<T>>();
        // The previous binder stays alive until this Init returns (a tap's callback may call Init).
        auto previous = std::exchange(_binder, binder);
        binder->Init(
            items, std::move(onClick), GetNode(), [](engine::Node* row) { engine::DestroyImmediate(row); },
            [](const engine::Node& t, engine::Node& container) { return &engine::Instantiate(t, container); }, *rowTemplate);
    }

    // A row template as the lists expect it, inactive, under `parent`: a background image with a
    // button and a layout element of `size`, and a child "Text" with a centred text element.
    static engine::Node& MakeRowTemplate(engine::Node& parent, const std::string& name = "ItemTemplate",
                                         engine::Vec2 size = {80, 36}, float fontSize = 14);

    void RemapReferences(const engine::CloneMap& map) override { map.Remap(ItemTemplate); }
    std::string TypeName() const override { return "OptionSelectController"; }

private:
    std::shared_ptr<void> _binder;
};

}  // namespace practice
