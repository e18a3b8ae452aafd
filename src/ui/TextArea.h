#pragma once
// The kit's text entries: TextArea of several lines (feedback), a rounded surface whose typed
// text wraps from the upper left, Enter starting a new line; and TextField of one line, a touch
// target high and filling its row's width (a reply, a comment, a share text). Both show a grey
// placeholder while empty. Children `Text` (the typed text) and `Placeholder`.
//
//   engine::InputField& input = ui::TextArea(page, "FeedbackInput", "请输入反馈内容", 500);
//   ui::ExpandWidth(input.GetNode());
//   ui::Fixed(input.GetNode(), -1, 160);
//   engine::InputField& reply = ui::TextField(bar, "Input", "回复…", 500);

#include <string>

#include "engine/Color.h"
#include "ui/Theme.h"

namespace engine {
class InputField;
class Node;
}  // namespace engine

namespace ui {

// `characterLimit`: the most characters the field takes (0: no limit).
engine::InputField& TextArea(engine::Node& parent, std::string name, std::string placeholder, int characterLimit = 0);
// `surface`: the field's colour, set off from what it sits on.
engine::InputField& TextField(engine::Node& parent, std::string name, std::string placeholder, int characterLimit = 0,
                              engine::Color surface = Light::Background);

}  // namespace ui
