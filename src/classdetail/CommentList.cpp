/*
 * Fills the comment area with one row per comment, made from a template, and writes the total into
 * the heading. Container, template and heading are fetched and tested for null on each use, so a
 * call after they are gone does no harm.
 */
#include "classdetail/CommentList.h"

#include "classdetail/ClassDetailNames.h"
#include "engine/Node.h"
#include "engine/Text.h"
#include "ui/DateText.h"
#include "ui/ListFromTemplate.h"
#include "ui/UserPicture.h"

namespace classdetail {

namespace N = ClassDetailNames;

CommentList::CommentList(engine::Node* container, engine::Node* rowTemplate, engine::Text* countText)
    : _container(container), _template(rowTemplate), _countText(countText) {}

std::string CommentList::CountText(std::size_t count) {
    return std::string(ClassDetailTexts::CommentsCountPrefix) + std::to_string(count) + ClassDetailTexts::CommentsCountSuffix;
}

// Returns the number of rows made. Without container or template it returns 0 and leaves the
// heading as it was.
std::size_t CommentList::Show(const std::vector<service::Comment>& comments) {
    engine::Node* container = _container.Get();
    engine::Node* rowTemplate = _template.Get();
    if (!container || !rowTemplate) return 0;
    ui::ListFromTemplate list(*container, *rowTemplate);
    const std::size_t made = list.Fill<service::Comment>(comments, [](engine::Node& row, const service::Comment& comment, std::size_t) {
        // A comment without a creator still gets its row, with an empty name and an empty picture
        // address.
        const service::UserBasicInfo author = comment.Creator.value_or(service::UserBasicInfo{});
        if (engine::Node* picture = row.Find(N::UserInfoImage)) picture->Get<ui::UserPicture>().ShowUrl(author.Image.value_or(""));
        if (engine::Node* name = row.Find(N::CommentName)) name->Get<engine::Text>().SetContent(author.Name.value_or(""));
        // The kit's month-day text shows a time of the service (in UTC) in the reader's zone, and
        // a time without a zone as it came.
        if (engine::Node* time = row.Find(N::CommentTime)) time->Get<engine::Text>().SetContent(ui::MonthDayTime(comment.Created));
        if (engine::Node* message = row.Find(N::CommentMessage))
            message->Get<engine::Text>().SetContent(comment.Message.value_or(""));
    });
    // Counts the comments passed in, not the rows made; an empty list gives "全部评论(0)".
    if (engine::Text* count = _countText.Get()) count->SetContent(CountText(comments.size()));
    return made;
}

std::size_t CommentList::RowCount() const {
    const engine::Node* container = _container.Get();
    return container ? container->ChildCount() : 0;
}

}  // namespace classdetail
