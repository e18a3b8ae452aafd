#pragma once
// The messages tab "Message": the signed-in user's threads from the service (through the response
// cache), four filters over the list last received, one row per thread with the other person, the
// time of the last change, the title and an unread marker, and a tap that opens the thread screen
// for the kinds of thread that have one. Read state is kept in memory only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Weak.h"
#include "service/Message.h"

namespace engine {
class Node;
class Text;
}  // namespace engine

namespace community {

class MessageController : public engine::Behaviour {
public:
    // Set where the layout makes them.
    engine::Weak<engine::Node> MessageTemplate;
    engine::Weak<engine::Node> EmptyImage;
    engine::Weak<engine::Text> EmptyText;
    // Under the empty state while nobody is signed in: opens the sign-in screen.
    engine::Weak<engine::Node> SignInBtn;
    engine::Weak<engine::Node> MessageContainer;
    engine::Weak<engine::Node> Loading;
    engine::Weak<engine::Node> ShowAll;
    engine::Weak<engine::Node> ShowAward;
    engine::Weak<engine::Node> ShowUnRead;
    engine::Weak<engine::Node> ShowCustom;

    void Awake() override;
    // While nobody is signed in: a sign-in from the empty state's button (or anywhere) shows the
    // person's messages at once.
    void Update() override;
    void OnDestroy() override;
    // The tab chosen again: when someone else (or nobody) is signed in than when the list was
    // asked for, the list is asked for again (a guest who signs in sees their messages).
    void RefreshForUser();

    // Shows the "Active" child of the filter button at `index` (0 to 3) and hides the others'.
    void ShowActiveFlag(int index);
    // Rebuilds the rows from `messages`, in their order.
    void RenderMessage(const std::vector<std::shared_ptr<service::Message>>& messages);

    // The filter buttons.
    void ShowAllClick();
    void ShowAwardClick();
    void ShowUnReadClick();
    void ShowCustomClick();
    void SignInClick();

    // The messages of `all` that filter `index` shows (0 all, 1 task, 2 unread, 3 custom).
    static std::vector<std::shared_ptr<service::Message>> Filter(const std::vector<std::shared_ptr<service::Message>>& all,
                                                                 int index);
    // The person a row shows: the creator unless that is the signed-in user, else the receiver.
    static service::UserBasicInfo OtherPerson(const service::Message& message, const std::string& userId);
    // Whether a thread of this kind opens the thread screen.
    static bool OpensThread(service::MessageType type);

    // The list last received (empty until then).
    const std::vector<std::shared_ptr<service::Message>>& Messages() const { return _message; }

    std::string TypeName() const override { return "MessageController"; }

    // What the empty state says while nobody is signed in, and when a list is empty.
    static constexpr const char* SignedOutText = "登录后查看消息";
    static constexpr const char* NoMessagesText = "暂无消息";

private:
    void Load();
    void Received(std::shared_ptr<std::vector<service::Message>> messages);
    void ApplyFilter(int index);
    void OpenThread(std::shared_ptr<service::Message> message, engine::Weak<engine::Node> row);

    std::array<engine::Weak<engine::Node>, 4> _buttons;
    std::vector<std::shared_ptr<service::Message>> _message;
    std::string _loadedFor;  // the user id the list was asked for; empty for a guest
};

}  // namespace community
