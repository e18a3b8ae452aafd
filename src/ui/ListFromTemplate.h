#pragma once
// A list whose rows are copies of one hidden template row: Fill empties the container from its
// first row on (CleanChild) and makes one active copy of the template per item, handing each row
// and its item to the caller to fill in. The template may sit in the container itself, before
// the rows (then FirstRow is the index after it), or anywhere else.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/Assert.h"
#include "engine/Node.h"
#include "engine/Weak.h"
#include "ui/CleanChild.h"

namespace ui {

class ListFromTemplate {
public:
    // `firstRow`: the container's children before it (the template, headers) are never removed.
    ListFromTemplate(engine::Node& container, engine::Node& rowTemplate, std::size_t firstRow = 0)
        : _container(container), _template(rowTemplate), _firstRow(firstRow) {
        ENGINE_ASSERT(&rowTemplate != &container, "ListFromTemplate: the template must be a row, not the container");
        rowTemplate.SetActive(false);
    }

    // Rebuilds the rows: one per item, named `rowName` (or the template's name) and filled by
    // `fill`. Returns the number of rows made; none when the container or template is gone.
    template <class T>
    std::size_t Fill(const std::vector<T>& items, const std::function<void(engine::Node& row, const T& item, std::size_t index)>& fill,
                     const std::string& rowName = {}) {
        engine::Node* container = _container.Get();
        engine::Node* rowTemplate = _template.Get();
        if (!container || !rowTemplate) return 0;
        Clear();
        for (std::size_t i = 0; i < items.size(); ++i) {
            engine::Node& row = engine::Instantiate(*rowTemplate, container);
            if (!rowName.empty()) row.SetName(rowName);
            row.SetActive(true);
            if (fill) fill(row, items[i], i);
        }
        return items.size();
    }

    // Removes every row (at once: the rows are counted again right after).
    void Clear() {
        if (engine::Node* container = _container.Get())
            CleanChild(*container, [](engine::Node* child) { engine::DestroyImmediate(child); }, static_cast<int>(_firstRow));
    }

    std::size_t RowCount() const {
        const engine::Node* container = _container.Get();
        return container && container->ChildCount() > _firstRow ? container->ChildCount() - _firstRow : 0;
    }
    // The row at `index`, or null past the end.
    engine::Node* Row(std::size_t index) const {
        engine::Node* container = _container.Get();
        return container && index < RowCount() ? container->Child(_firstRow + index) : nullptr;
    }

private:
    engine::Weak<engine::Node> _container;
    engine::Weak<engine::Node> _template;
    std::size_t _firstRow;
};

}  // namespace ui
