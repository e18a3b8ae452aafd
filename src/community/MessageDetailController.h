#pragma once
// The thread screen "MessageDetail", opened from a row of the messages tab with the thread in
// Store::SelectedMessage: the thread's first entry and its replies as bubbles on the two sides
// (the creator's side in MyReply, the other side in UserReply), one marker line before the first
// reply newer than the user's last reading, the view scrolled to the newest, and a box that sends
// a reply and shows it once the service took it.

#include <memory>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Weak.h"
#include "service/Message.h"
#include "service/Reply.h"

namespace engine {
class InputField;
class Node;
class ScrollView;
}  // namespace engine

namespace community {

class MessageDetailController : public engine::Behaviour {
public:
    // Set where the layout makes them.
    engine::Weak<engine::Node> Container;
    engine::Weak<engine::Node> MyReply;
    engine::Weak<engine::Node> UserReply;
    engine::Weak<engine::Node> NewMessageText;
    engine::Weak<engine::InputField> Input;
    engine::Weak<engine::Node> ReplyBtn;
    engine::Weak<engine::ScrollView> scrollRect;

    void Awake() override;
    void OnDestroy() override;

    // Adds one bubble from `bubbleTemplate` at the end of the thread, with `text` and the picture
    // at `avatarUrl`, and lays the thread out at once so the scroll position counts it.
    engine::Node* CreateReply(engine::Node* bubbleTemplate, const std::string& text, const std::string& avatarUrl);
    // Shows the thread from its replies (the answer of the replies request).
    void RepliesArrived(std::vector<service::Reply> replies);
    // Sends the text of Input as a reply; an empty text does nothing.
    void SendReply();
    // Closes the thread screen.
    void Back();
    // Scrolls the thread to its newest bubble.
    void ScrollToBottom();

    // Whether the marker line has been placed.
    bool NewMessageSplit() const { return newMessageSplit; }

    std::string TypeName() const override { return "MessageDetailController"; }

private:
    // A bubble at the end of the thread, laid out with the next layout.
    engine::Node* AddBubble(engine::Node* bubbleTemplate, const std::string& text, const std::string& avatarUrl);
    void ReplySent(std::string text, const std::string& answer);
    void ScrollToBottomSoon();

    std::shared_ptr<service::Message> _thread;
    bool newMessageSplit = false;
};

}  // namespace community
