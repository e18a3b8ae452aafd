#pragma once
// The comment list of the detail page: one row per comment from the row template, in the order
// the service gives them (newest first), each with the author's round picture, name, the time
// as month-day and 24-hour clock, and the text; and the heading that counts them.

#include <string>
#include <vector>

#include "engine/Weak.h"
#include "service/Comment.h"

namespace engine {
class Node;
class Text;
}  // namespace engine

namespace classdetail {

class CommentList {
public:
    CommentList() = default;
    CommentList(engine::Node* container, engine::Node* rowTemplate, engine::Text* countText);

    // Replaces every row by one per comment and sets the heading; returns the rows made.
    std::size_t Show(const std::vector<service::Comment>& comments);
    std::size_t RowCount() const;

    // "全部评论(n)".
    static std::string CountText(std::size_t count);

private:
    engine::Weak<engine::Node> _container;
    engine::Weak<engine::Node> _template;
    engine::Weak<engine::Text> _countText;
};

}  // namespace classdetail
