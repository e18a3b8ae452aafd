#pragma once
// The binder behind one option list element: keeps the list of options and the tap callback, and
// builds one row per option from the row template under the container, coloured by its selection
// mark. A tap marks the tapped option alone, rebuilds all rows and then reports the option.
//
// Row template: a root element with a background Image and a Button, and a child "Text" with a
// Text element.

#include <functional>
#include <vector>

#include "engine/Assert.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "ui/BindItem.h"
#include "ui/CleanChild.h"
#include "ui/OptionRowColors.h"

namespace ui {

// Removes the node at once (callers pass immediate destroys: the rows are counted again after
// each removal).
using RowDestroy = std::function<void(engine::Node*)>;
// Makes a row from the template under the container and returns it.
using RowCreate = std::function<engine::Node*(const engine::Node& rowTemplate, engine::Node& container)>;

template <class T>
class xxx {
public:
    using OnClick = std::function<void(BindItem<T>&)>;

    // Stores the options and the callback (the options must outlive this binder: the shared
    // lists live for the whole run), then builds the rows.
    void Init(std::vector<BindItem<T>>& items, OnClick onClick, engine::Node& container, RowDestroy destroy, RowCreate create,
              const engine::Node& rowTemplate) {
        _items = &items;
        _onClick = std::move(onClick);
        Bind(container, std::move(destroy), std::move(create), rowTemplate);
    }

    // Rebuilds all rows.
    void Bind(engine::Node& container, RowDestroy destroy, RowCreate create, const engine::Node& rowTemplate) {
        ENGINE_ASSERT(_items, "xxx::Bind before Init: call Init with the options first");
        CleanChild(container, destroy, 0);
        for (auto& item : *_items) {
            engine::Node* row = create(rowTemplate, container);
            if (!row) continue;
            row->SetActive(true);
            auto* text = row->Find("Text") ? row->Find("Text")->GetComponent<engine::Text>() : nullptr;
            if (text) {
                text->SetContent(item.Text);
                text->SetColor(item.IsSelected ? OptionRowColors::SelectedText : OptionRowColors::NormalText);
            }
            if (auto* background = row->GetComponent<engine::Image>())
                background->SetColor(item.IsSelected ? OptionRowColors::SelectedBackground : OptionRowColors::NormalBackground);
            auto* button = row->GetComponent<engine::Button>();
            if (!button) {
                engine::Log::Warning("Option row '" + row->Path() + "' has no button; its option cannot be tapped");
                continue;
            }
            // The row and its button are rebuilt by the tap itself; the listener holds only the
            // binder, the option and what Bind needs again. The container is re-found through a
            // weak handle because the list element may be gone when a queued tap arrives.
            BindItem<T>* tapped = &item;
            engine::Weak<engine::Node> where(container);
            engine::Weak<engine::Node> templ(const_cast<engine::Node&>(rowTemplate));
            button->OnClick.AddListener([this, tapped, where, templ, destroy, create] {
                engine::Node* c = where.Get();
                engine::Node* t = templ.Get();
                if (!c || !t) return;
                Tap(*tapped, *c, destroy, create, *t);
            });
        }
    }

    const std::vector<BindItem<T>>* Items() const { return _items; }

private:
    void Tap(BindItem<T>& tapped, engine::Node& container, const RowDestroy& destroy, const RowCreate& create,
             const engine::Node& rowTemplate) {
        for (auto& item : *_items) item.IsSelected = &item == &tapped;
        Bind(container, destroy, create, rowTemplate);
        // Copies: the callback may re-initialise the list element and so replace this binder.
        const OnClick onClick = _onClick;
        if (onClick) onClick(tapped);
    }

    std::vector<BindItem<T>>* _items = nullptr;
    OnClick _onClick;
};

}  // namespace ui
