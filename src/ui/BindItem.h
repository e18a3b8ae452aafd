#pragma once
// One option of a settings list: an id, the text its row shows, the value it stands for, and
// whether it is the list's selected option.

#include <string>

namespace ui {

template <class T>
struct BindItem {
    std::string Id;
    std::string Text;
    T Value{};
    bool IsSelected = false;
};

}  // namespace ui
