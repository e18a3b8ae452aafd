#pragma once
// The four option lists of the practice screens' settings panel: playback speed, play order, what
// a recording captures, and alignment. Built once at their first use and shared for the whole run
// by both practice screens, so their selection marks outlive a screen. An item's address is its
// identity (the lists never grow or shrink).

#include <vector>

#include "ui/BindItem.h"
#include "service/Enums.h"

namespace practice {

using ui::BindItem;

class OptionProvider {
public:
    static std::vector<BindItem<float>>& PlaybackSpeedOptions();
    static std::vector<BindItem<service::PlayModel>>& PlayModelOptions();
    static std::vector<BindItem<service::RecordType>>& RecordTypeOptions();
    static std::vector<BindItem<service::AlignAt>>& AlignAtOptions();

    // Marks the first item whose value equals `value` and clears every other mark of the list;
    // false (and no mark at all) when no item has that value.
    template <class T>
    static bool MarkSelected(std::vector<BindItem<T>>& items, const T& value) {
        bool found = false;
        for (auto& item : items) {
            item.IsSelected = !found && item.Value == value;
            found = found || item.IsSelected;
        }
        return found;
    }

    // The marks a practice screen sets when it starts: speed 1, the stored play order and
    // recording type, alignment at the bottom.
    static void MarkInitialSelection(service::PlayModel playModel, service::RecordType recordType);
};

}  // namespace practice
