#pragma once
// The kit's text entry of several lines (feedback, messages, comments): a rounded surface whose
// typed text wraps from the upper left, with a grey placeholder line while it is empty, and Enter
// starting a new line. Children `Text` (the typed text) and `Placeholder`.
//
//   engine::InputField& input = ui::TextArea(page, "FeedbackInput", "请输入反馈内容", 500);
//   ui::ExpandWidth(input.GetNode());
//   ui::Fixed(input.GetNode(), -1, 160);

#include <string>

namespace engine {
class InputField;
class Node;
}  // namespace engine

namespace ui {

// `characterLimit`: the most characters the field takes (0: no limit).
engine::InputField& TextArea(engine::Node& parent, std::string name, std::string placeholder, int characterLimit = 0);

}  // namespace ui
